/*
 * Checks that captureFragmentOf turns a length from 5 to 20 milliseconds, both ends included, into
 * microseconds, and answers anything else with an empty optional.
 */
#include "media/media_engine.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>

namespace zadi::media {
namespace {

using std::chrono::microseconds;

TEST(CaptureFragment, SettingsBetweenFiveAndTwentyMillisecondsAreTaken) {
    // NaN compares false with every bound, so a check that only rejects values below 5 or above 20
    // would let it through.
    const struct {
        double milliseconds;
        std::optional<microseconds> fragment;
    } cases[] = {
        {5, microseconds(5000)},
        {7.5, microseconds(7500)},
        {20, microseconds(20000)},
        {4.9, std::nullopt},
        {20.5, std::nullopt},
        {0, std::nullopt},
        {-10, std::nullopt},
        {std::numeric_limits<double>::quiet_NaN(), std::nullopt},
        {std::numeric_limits<double>::infinity(), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(captureFragmentOf(c.milliseconds), c.fragment) << c.milliseconds << " ms";
}

} // namespace
} // namespace zadi::media
