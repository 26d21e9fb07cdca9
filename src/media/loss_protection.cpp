/*
 * Turns each loss report into a whole percentage, ignoring non-finite ones.
 */
#include "loss_protection.h"

#include <algorithm>
#include <cmath>

namespace zadi::media {

int LossProtection::update(double fractionLost) {
    if (!std::isfinite(fractionLost))
        return percentage_;
    const double reported = std::clamp(fractionLost, 0.0, 1.0) * 100;
    expected_ = reported >= expected_ ? reported : (expected_ + reported) / 2;
    // Rounds up, 2.5 to 3; the 1e-9 stops floating-point noise adding a percent.
    percentage_ = std::clamp(static_cast<int>(std::ceil(expected_ - 1e-9)), kFloor, kCeiling);
    return percentage_;
}

} // namespace zadi::media
