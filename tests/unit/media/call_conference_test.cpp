// Two calls of the user joined on this computer, and a call recorded while it goes on: who hears
// whom is told by frequency at each far end's speaker, and the recording is decoded back.

#include "call_fixture.h"
#include "media/call_recorder.h"
#include "media/local_conference.h"

#include <gst/app/gstappsink.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace zadi::media {
namespace {

using namespace std::chrono_literals;
using test::analyse;
using test::CallMedia;
using test::hearsTone;
using test::isSilent;
using test::SinkProbe;

// The user's side of both calls listens to a silent microphone, so that a far end hears
// nothing of the other until the conference joins them.
TEST_F(CallMedia, AConferenceLetsEachFarEndHearTheOtherAndSplitsAgain) {
    auto userWithA = session("mic_a.monitor", "spk_c");
    auto partyA = session("tone:600", "spk_a");
    auto userWithB = session("mic_b.monitor", "spk_d");
    auto partyB = session("tone:1000", "spk_b");
    connect(*userWithA, *partyA);
    connect(*userWithB, *partyB);
    SinkProbe atA("spk_a"), atB("spk_b"), userHearsA("spk_c"), userHearsB("spk_d");
    EXPECT_TRUE(isSilent(listen(atA, 1000)));

    auto conference = LocalConference::join(*userWithA, *userWithB);
    ASSERT_NE(conference, nullptr);
    EXPECT_TRUE(hearsTone(listen(atA, 1000))) << "A hears B";
    EXPECT_TRUE(hearsTone(listen(atB, 600))) << "B hears A";
    EXPECT_TRUE(hearsTone(listen(userHearsA, 600)));
    EXPECT_TRUE(hearsTone(listen(userHearsB, 1000)));
    // The user's mute silences the user only: the two far ends still hear each other.
    userWithA->setMuted(true);
    EXPECT_TRUE(hearsTone(listen(atA, 1000)));

    conference.reset();
    EXPECT_TRUE(isSilent(listen(atA, 1000)));
    EXPECT_TRUE(isSilent(listen(atB, 600)));
    EXPECT_EQ(LocalConference::join(*userWithA, *userWithA), nullptr);
    EXPECT_TRUE(failures_.empty()) << failureText();
}

// The samples of an Ogg Opus file, decoded to 48 kHz mono.
std::vector<double> decodeOggOpus(const std::string& path) {
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(
        ("filesrc location=\"" + path +
         "\" ! oggdemux ! opusdec ! audioconvert ! audioresample ! "
         "audio/x-raw,format=S16LE,rate=48000,channels=1 ! appsink name=out sync=false")
            .c_str(),
        &error);
    if (!pipeline) {
        ADD_FAILURE() << error->message;
        g_clear_error(&error);
        return {};
    }
    GstElement* out = gst_bin_get_by_name(GST_BIN(pipeline), "out");
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    std::vector<double> samples;
    while (GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(out), 5 * GST_SECOND)) {
        GstMapInfo map;
        GstBuffer* buffer = gst_sample_get_buffer(sample);
        gst_buffer_map(buffer, &map, GST_MAP_READ);
        const auto* values = reinterpret_cast<const std::int16_t*>(map.data);
        for (std::size_t i = 0; i < map.size / 2; ++i)
            samples.push_back(values[i] / 32768.0);
        gst_buffer_unmap(buffer, &map);
        gst_sample_unref(sample);
    }
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(out);
    gst_object_unref(pipeline);
    return samples;
}

TEST_F(CallMedia, ARecordingHoldsBothDirectionsAndNeverReplacesAFile) {
    char pattern[] = "/tmp/zadi-recording.XXXXXX";
    const std::string folder = mkdtemp(pattern);
    const std::string path = folder + "/call.ogg";
    auto user = session("tone:1000", "spk_a");
    auto party = session("tone:600", "spk_b");
    connect(*user, *party);
    pump(300ms);
    std::string error;
    auto recorder = CallRecorder::start(*user, path, error);
    ASSERT_NE(recorder, nullptr) << error;
    EXPECT_EQ(CallRecorder::start(*user, path, error), nullptr) << "the file is there already";
    EXPECT_NE(error, "");
    // The user's volume is the user's: the recording keeps the far end at its level.
    user->setVolume(0);
    pump(1500ms);
    EXPECT_TRUE(recorder->finish());
    const std::vector<double> samples = decodeOggOpus(path);
    const double seconds = static_cast<double>(samples.size()) / 48000;
    EXPECT_GT(seconds, 1.0);
    EXPECT_LT(seconds, 3.0);
    const std::vector<double> tail(samples.end() - std::min<std::size_t>(samples.size(), 24000),
                                   samples.end());
    const test::Heard ours = analyse(tail, 1000, 48000);
    const test::Heard theirs = analyse(tail, 600, 48000);
    // Each direction is plainly there (a missing one holds a share near zero); how the energy
    // splits between them varies with the far end's jitter on a loaded machine.
    EXPECT_TRUE(ours.tone(0.1)) << "what the user sends: " << ours;
    EXPECT_TRUE(theirs.tone(0.1)) << "what the far end sends: " << theirs;
    EXPECT_GT(ours.toneShare + theirs.toneShare, 0.8) << "and little else";

    // A folder that cannot be written is refused at once; the call goes on.
    EXPECT_EQ(CallRecorder::start(*user, folder + "/missing/call.ogg", error), nullptr);
    std::filesystem::remove_all(folder);
    EXPECT_TRUE(failures_.empty()) << failureText();
}

} // namespace
} // namespace zadi::media
