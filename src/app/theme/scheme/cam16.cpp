/*
 * Runs the forward CAM16 model on one colour: XYZ to adapted cone responses, then the opponent
 * axes a and b, then hue, J and chroma in that order, as chroma depends on the other two.
 */
#include "app/theme/scheme/cam16.h"

#include "app/theme/scheme/color_math.h"
#include "app/theme/scheme/viewing_conditions.h"

#include <cmath>
#include <numbers>

namespace zadi::app::theme {

Cam16 cam16FromArgb(std::uint32_t argb) {
    const ViewingConditions& vc = defaultViewingConditions();
    const Vec3 cone = multiply(kCat16FromXyz, xyzFromArgb(argb));
    Vec3 adapted{};
    for (std::size_t i = 0; i < 3; ++i)
        adapted[i] = adaptedResponse(vc.fl * vc.rgbD[i] * cone[i] / 100.0);
    const auto [rA, gA, bA] = adapted;

    const double a = (11.0 * rA - 12.0 * gA + bA) / 11.0;
    const double b = (rA + gA - 2.0 * bA) / 9.0;
    const double u = (20.0 * rA + 20.0 * gA + 21.0 * bA) / 20.0;
    const double p2 = (40.0 * rA + 20.0 * gA + bA) / 20.0;

    // atan2 yields -180 to 180 degrees, so -90 becomes 270.
    const double hue = sanitizeDegrees(std::atan2(b, a) * 180.0 / std::numbers::pi);
    const double ac = p2 * vc.nbb;
    // J reaches 100 when ac equals vc.aw.
    const double j = 100.0 * std::pow(ac / vc.aw, vc.c * vc.z);

    const double huePrime = hue < 20.14 ? hue + 360.0 : hue;
    const double eHue = 0.25 * (std::cos(huePrime * std::numbers::pi / 180.0 + 2.0) + 3.8);
    const double p1 = 50000.0 / 13.0 * eHue * vc.nc * vc.ncb;
    // With a and b both 0, t is 0 and so is the chroma.
    const double t = p1 * std::hypot(a, b) / (u + 0.305);
    const double alpha = std::pow(1.64 - std::pow(0.29, vc.n), 0.73) * std::pow(t, 0.9);
    return Cam16{hue, alpha * std::sqrt(j / 100.0), j};
}

} // namespace zadi::app::theme
