// How much of the bitstream the engine spends on in-band redundancy after the far end's loss
// reports.

#include "media/loss_protection.h"

#include <gtest/gtest.h>

#include <limits>

namespace zadi::media {
namespace {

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

} // namespace
} // namespace zadi::media
