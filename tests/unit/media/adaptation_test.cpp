// How the engine follows the link: the share of the bitstream spent on in-band redundancy after
// the far end's loss reports, and the jitter buffer's depth after the arrival times of packets.

#include "media/loss_protection.h"
#include "media/playout_delay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace zadi::media {
namespace {

using namespace std::chrono_literals;

TEST(LossProtection, RisesToEachReportAtOnceAndFallsHalfwayPerReport) {
    LossProtection protection;
    EXPECT_EQ(protection.percentage(), LossProtection::kFloor);
    const struct {
        double reported;
        int expected;
    } reports[] = {
        {0.0, 2},   // a clean link keeps the floor
        {0.10, 10}, // loss: at once
        {0.03, 7},  // halfway down: (10 + 3) / 2, rounded up
        {0.0, 4},   // 3.25
        {0.0, 2},   // 1.6 is under the floor
        {0.55, 30}, // never past the ceiling...
        {std::numeric_limits<double>::quiet_NaN(), 30},
        {-1, 28}, // ...but the loss is remembered as reported: (55 + 0) / 2
    };
    for (const auto& r : reports)
        EXPECT_EQ(protection.update(r.reported), r.expected) << "after " << r.reported;
}

// Packets of 20 ms (960 ticks at 48 kHz) sent on time from t = 0, each arriving `delays[i]`
// after it was sent.
struct Link {
    PlayoutDelay delay{30ms, 300ms};
    std::uint32_t rtp = 123456;
    std::chrono::nanoseconds sent{0};

    void send(std::chrono::nanoseconds late) {
        delay.packetArrived(sent + 50ms + late, rtp, 48000);
        rtp += 960;
        sent += 20ms;
    }
    // `seconds` of packets, every fifth one `late`.
    void run(int seconds, std::chrono::milliseconds late) {
        for (int i = 0; i < seconds * 50; ++i)
            send(i % 5 == 0 ? late : 0ms);
    }
    std::chrono::milliseconds depth() { return delay.depth(sent); }
};

TEST(PlayoutDelay, ACalmLinkKeepsTheFloor) {
    Link link;
    link.run(5, 2ms);
    EXPECT_EQ(link.depth(), 30ms);
}

TEST(PlayoutDelay, LatePacketsDeepenTheBufferAtOnceAndItComesBackWhenTheLinkCalms) {
    Link link;
    link.run(3, 0ms);
    link.run(1, 80ms);
    // 80 ms late plus the margin, in whole steps
    EXPECT_EQ(link.depth(), 90ms);
    EXPECT_NEAR(link.delay.lateness().count(), 80, 1);
    // Still jittery: it stays.
    link.run(5, 60ms);
    EXPECT_EQ(link.depth(), 90ms);
    // Calm again: the lateness is remembered for the window, then the depth falls back.
    link.run(5, 0ms);
    EXPECT_EQ(link.depth(), 90ms);
    link.run(11, 0ms);
    EXPECT_EQ(link.depth(), 30ms);
}

TEST(PlayoutDelay, DepthStaysWithinItsBoundsAndMovesInWholeSteps) {
    Link link;
    link.run(1, 500ms);
    EXPECT_EQ(link.depth(), 300ms);
    Link small;
    small.run(1, 23ms);
    EXPECT_EQ(small.depth(), 40ms);
}

TEST(PlayoutDelay, ANewStreamIsNotTakenForLateness) {
    Link link;
    link.run(2, 0ms);
    // The sender's clock jumps (a new source behind the same stream): far more media time than
    // arrival time, and then regular packets again.
    link.rtp += 48000 * 30;
    link.run(2, 0ms);
    EXPECT_EQ(link.depth(), 30ms);
    EXPECT_LE(link.delay.lateness(), 1ms);
    // The RTP clock wraps without any harm.
    Link wrapping;
    wrapping.rtp = 0xFFFFFFFFu - 960 * 10;
    wrapping.run(2, 0ms);
    EXPECT_LE(wrapping.delay.lateness(), 1ms);
}

} // namespace
} // namespace zadi::media
