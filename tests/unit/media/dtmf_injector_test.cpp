#include "media/dtmf_injector.h"

#include <gst/rtp/gstrtpbuffer.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zadi::media {
namespace {

using namespace std::chrono_literals;

constexpr int audioPt = 111;
constexpr int eventPt = 101;
constexpr std::uint32_t ssrc = 0x1234abcd;
constexpr std::uint32_t frame = 960; // 20 ms at 48 kHz

struct Sent {
    int payloadType;
    std::uint16_t sequence;
    std::uint32_t ssrc;
    bool marker = false;
    int event = -1;
    bool end = false;
    int duration = 0;
};

// Feeds `count` 20 ms Opus packets through the injector, as the encoder would, with RTP
// timestamps that go on from one call to the next and wrap around early, and returns what goes
// out.
std::vector<Sent> stream(DtmfInjector& injector, int count) {
    static std::uint32_t timestamp = 0xffffffff - 5 * frame;
    static std::uint16_t sequence = 100;
    std::vector<Sent> out;
    for (int i = 0; i < count; ++i, timestamp += frame, ++sequence) {
        GstBuffer* buffer = gst_rtp_buffer_new_allocate(40, 0, 0);
        GstRTPBuffer rtp = GST_RTP_BUFFER_INIT;
        gst_rtp_buffer_map(buffer, GST_MAP_WRITE, &rtp);
        gst_rtp_buffer_set_payload_type(&rtp, audioPt);
        gst_rtp_buffer_set_seq(&rtp, sequence);
        gst_rtp_buffer_set_ssrc(&rtp, ssrc);
        gst_rtp_buffer_set_timestamp(&rtp, timestamp);
        gst_rtp_buffer_unmap(&rtp);
        GST_BUFFER_DURATION(buffer) = 20 * GST_MSECOND;
        injector.process(&buffer);

        gst_rtp_buffer_map(buffer, GST_MAP_READ, &rtp);
        Sent sent{gst_rtp_buffer_get_payload_type(&rtp), gst_rtp_buffer_get_seq(&rtp),
                  gst_rtp_buffer_get_ssrc(&rtp)};
        EXPECT_EQ(sent.sequence, sequence) << "an event packet takes the audio packet's place";
        EXPECT_EQ(sent.ssrc, ssrc);
        if (sent.payloadType == eventPt) {
            const auto* payload = static_cast<const guint8*>(gst_rtp_buffer_get_payload(&rtp));
            sent.marker = gst_rtp_buffer_get_marker(&rtp);
            sent.event = payload[0];
            sent.end = payload[1] & 0x80;
            sent.duration = payload[2] << 8 | payload[3];
        }
        gst_rtp_buffer_unmap(&rtp);
        gst_buffer_unref(buffer);
        out.push_back(sent);
    }
    return out;
}

// The packets as a line: "a" plain audio, "+1" an event's first packet, "1" more of it, "/1:800"
// an end packet with its duration in 8 kHz units.
std::string line(const std::vector<Sent>& sent) {
    std::string text;
    for (const Sent& s : sent) {
        if (s.payloadType == audioPt)
            text += "a ";
        else if (s.end)
            text += "/" + std::to_string(s.event) + ":" + std::to_string(s.duration) + " ";
        else
            text += (s.marker ? "+" : "") + std::to_string(s.event) + " ";
    }
    return text;
}

class DtmfInjectorTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { gst_init(nullptr, nullptr); }
    DtmfInjector injector;
    void SetUp() override { injector.configure(eventPt, 8000, 48000); }
};

TEST_F(DtmfInjectorTest, AnEventLastsWhileItIsOnThenEndsThreeTimes) {
    EXPECT_EQ(line(stream(injector, 2)), "a a ");
    injector.start(5);
    EXPECT_EQ(line(stream(injector, 5)), "+5 5 5 5 5 ");
    injector.stop();
    EXPECT_EQ(line(stream(injector, 5)), "/5:960 /5:960 /5:960 a a ");
}

// Events started and stopped while the stream sent nothing (it starts late, the machine is
// busy) all go out, in order, each with a first packet that a receiver announces.
TEST_F(DtmfInjectorTest, EventsOnAndOffBeforeAnyPacketStillGoOutInOrder) {
    for (int event : {1, 1, 11}) {
        injector.start(event);
        injector.stop();
    }
    EXPECT_EQ(line(stream(injector, 13)),
              "+1 /1:320 /1:320 /1:320 +1 /1:320 /1:320 /1:320 +11 /11:320 /11:320 /11:320 a ");
}

TEST_F(DtmfInjectorTest, AnEventLongerThanTheDurationFieldEndsAtItsLongest) {
    injector.configure(eventPt, 48000, 48000);
    injector.start(0);
    stream(injector, 80); // 1.6 s: past 65,535 units of the 48 kHz event clock
    injector.stop();
    const auto ending = stream(injector, 1);
    ASSERT_TRUE(ending.front().end);
    EXPECT_EQ(ending.front().duration, 0xFFFF);
}

} // namespace
} // namespace zadi::media
