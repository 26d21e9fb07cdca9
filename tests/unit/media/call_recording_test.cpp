// Recording the far end's audio as an engine setting: every session of a recording engine writes
// what it receives to its own WAV file while the speaker plays as usual, and a path that cannot
// be written leaves the call unrecorded but working.

#include "call_fixture.h"
#include "platform/debug_log.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace zadi::media {
namespace {

using namespace std::chrono_literals;
using test::analyse;
using test::CallMedia;
using test::hearsTone;
using test::SinkProbe;

// A PCM WAV file as read back, or why it is not one.
struct Wav {
    std::string error;
    int format = 0, channels = 0, rate = 0, bits = 0;
    std::vector<double> samples;
};

std::uint32_t le(const std::string& bytes, std::size_t at, int size) {
    std::uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = value << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    return value;
}

Wav readWav(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    Wav wav;
    if (bytes.size() < 44 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 8, "WAVEfmt ") ||
        bytes.compare(36, 4, "data") != 0)
        wav.error = "not a canonical WAV file";
    else if (le(bytes, 4, 4) != bytes.size() - 8 || le(bytes, 40, 4) != bytes.size() - 44)
        wav.error = "header sizes do not match the file (not finalised)";
    if (!wav.error.empty())
        return wav;
    wav.format = static_cast<int>(le(bytes, 20, 2));
    wav.channels = static_cast<int>(le(bytes, 22, 2));
    wav.rate = static_cast<int>(le(bytes, 24, 4));
    wav.bits = static_cast<int>(le(bytes, 34, 2));
    for (std::size_t at = 44; at + 1 < bytes.size(); at += 2)
        wav.samples.push_back(static_cast<std::int16_t>(le(bytes, at, 2)) / 32768.0);
    return wav;
}

class CallRecording : public CallMedia {
protected:
    void SetUp() override {
        CallMedia::SetUp();
        char pattern[] = "/tmp/zadi-recording.XXXXXX";
        folder_ = mkdtemp(pattern);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    std::unique_ptr<MediaEngine> recordingEngine(const std::string& path) {
        MediaEngineSettings settings = loopbackSettings();
        settings.recordPath = path;
        return std::make_unique<MediaEngine>(settings, clock_);
    }

    std::string folder_;
};

TEST_F(CallRecording, EachSessionWritesTheFarEndsAudioToItsOwnFile) {
    auto recording = recordingEngine(folder_ + "/far.wav");
    // Two calls in turn from the same engine: the second must not overwrite the first.
    const std::vector<std::pair<double, std::string>> calls{{1000, "/far.wav"},
                                                            {600, "/far-2.wav"}};
    for (const auto& [hz, file] : calls) {
        auto a = session("tone:" + std::to_string(static_cast<int>(hz)), "spk_a");
        auto b = sessionOn(*recording, "tone:300", "spk_b");
        connect(*a, *b);
        SinkProbe atB("spk_b");
        EXPECT_TRUE(hearsTone(listen(atB, hz))) << "the speaker plays while recording";
        // The recording is taken before the local volume: it goes on at volume 0.
        b->setVolume(0);
        pump(600ms);
        b->close();
    }
    for (const auto& [hz, file] : calls) {
        SCOPED_TRACE(file);
        const Wav wav = readWav(folder_ + file);
        ASSERT_EQ(wav.error, "");
        EXPECT_EQ(wav.format, 1);
        EXPECT_EQ(wav.channels, 1);
        EXPECT_EQ(wav.rate, 48000);
        EXPECT_EQ(wav.bits, 16);
        const double seconds = static_cast<double>(wav.samples.size()) / 48000;
        EXPECT_GT(seconds, 1.0);
        EXPECT_LT(seconds, 5.0);
        EXPECT_TRUE(hearsTone(analyse(wav.samples, hz, 48000)));
        const std::vector<double> atVolumeZero(wav.samples.end() - 14400, wav.samples.end());
        EXPECT_TRUE(hearsTone(analyse(atVolumeZero, hz, 48000)));
    }
}

// Nothing heard, nothing kept: a call that ends before the far end's audio arrives leaves no
// file rather than one without a valid header.
TEST_F(CallRecording, ACallEndedBeforeAnyAudioLeavesNoFile) {
    auto recording = recordingEngine(folder_ + "/far.wav");
    auto b = sessionOn(*recording, "tone:600", "spk_b");
    pump(200ms);
    b->close();
    EXPECT_FALSE(std::filesystem::exists(folder_ + "/far.wav"));
}

TEST_F(CallRecording, AnUnwritablePathLeavesTheCallUnrecordedButWorking) {
    auto log = std::make_shared<platform::MemoryLogSink>();
    platform::DebugLog::setSink(log);
    const std::string path = folder_ + "/no_such_folder/far.wav";
    auto recording = recordingEngine(path);
    auto a = session("tone:1000", "spk_a");
    auto b = sessionOn(*recording, "tone:600", "spk_b");
    connect(*a, *b);
    SinkProbe atB("spk_b");
    EXPECT_TRUE(hearsTone(listen(atB, 1000)));
    b->close();
    platform::DebugLog::setSink(nullptr);
    EXPECT_TRUE(failures_.empty()) << failureText();
    EXPECT_FALSE(std::filesystem::exists(path));
    ASSERT_EQ(log->lines.size(), 1u);
    EXPECT_TRUE(log->lines.front().contains(QStringLiteral("recording")));
}

} // namespace
} // namespace zadi::media
