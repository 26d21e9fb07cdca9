// Calls over a link that loses packets: a lone loss is repaired from the redundancy carried in
// the next packet (or concealed) without a gap the listener hears, and the far end's reports
// of the loss reach the sender.

#include "call_fixture.h"
#include "private_network.h"

#include <gtest/gtest.h>

namespace zadi::media {
namespace {

using namespace std::chrono_literals;
using test::CallMedia;
using test::dipsIn;
using test::hearsTone;
using test::PacketLoss;
using test::SinkProbe;
using test::TonePlayer;

using LossyLink = CallMedia;

TEST_F(LossyLink, ALoneLostPacketLeavesNoAudibleGap) {
    TonePlayer intoA("mic_a", 1000);
    auto a = session("mic_a.monitor", "spk_a");
    auto b = session("mic_b.monitor", "spk_b");
    connect(*a, *b);
    SinkProbe atB("spk_b");
    pump(1500ms);
    // The measure itself: a clean link shows no dips.
    atB.reset();
    pump(1s);
    ASSERT_EQ(dipsIn(atB.take(), 16000), 0) << "dips on a clean link";

    // One packet in 25 lost: every half second a lone 20 ms hole in the stream.
    const PacketLoss loss = PacketLoss::everyNth(25);
    ASSERT_TRUE(loss.applied()) << "nftables refused the rule";
    pump(500ms);
    atB.reset();
    const long droppedBefore = loss.dropped();
    pump(3s);
    const std::vector<double> heard = atB.take();
    EXPECT_GE(loss.dropped() - droppedBefore, 4) << "the rule lost too few packets to show";
    EXPECT_EQ(dipsIn(heard, 16000), 0);
    EXPECT_TRUE(hearsTone(test::analyse(heard, 1000, 16000)));
    EXPECT_TRUE(failures_.empty()) << failureText();
}

TEST_F(LossyLink, TheFarEndReportsTheLossItSees) {
    TonePlayer intoA("mic_a", 1000);
    auto a = session("mic_a.monitor", "spk_a");
    auto b = session("mic_b.monitor", "spk_b");
    connect(*a, *b);
    const PacketLoss loss = PacketLoss::random(15);
    ASSERT_TRUE(loss.applied());
    // Receiver reports come every few seconds; the share lost is over the last interval.
    double reported = -1;
    const bool seen = waitUntil(
        [&] {
            for (const StatsReport& r : QCoro::waitFor(a->statistics()))
                if (r.type == QLatin1String("remote-inbound-rtp") &&
                    r.values.contains(QStringLiteral("fractionLost")))
                    reported = r.values.value(QStringLiteral("fractionLost")).toDouble();
            return reported > 0;
        },
        15s);
    ASSERT_TRUE(seen) << "no loss reported (last " << reported << ")";
    // Both ways lose 15 %: the report is a share, 0 ... 1, near it.
    EXPECT_GT(reported, 0.04);
    EXPECT_LT(reported, 0.35);
}

} // namespace
} // namespace zadi::media
