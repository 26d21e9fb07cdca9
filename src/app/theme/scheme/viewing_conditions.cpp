/*
 * Derives the CAM16 constants of one fixed environment and supplies the cone response curve with
 * its inverse. makeDefault works in order of dependency: the cone response of the white, the
 * adaptation of each channel, the luminance and background factors, and last aw, which needs them
 * all. The result is built on first use and then shared read-only.
 */
#include "app/theme/scheme/viewing_conditions.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zadi::app::theme {

namespace {

ViewingConditions makeDefault() {
    const Vec3 whitePoint{95.047, 100.0, 108.883};
    const double adaptingLuminance = 200.0 / std::numbers::pi * yFromLstar(50.0) / 100.0;
    const double backgroundLstar = 50.0;
    const double surround = 2.0;

    const Vec3 rgbW = multiply(kCat16FromXyz, whitePoint);
    // Surround 2.0 gives f = 1.0, so the first branch below applies and c is 0.69.
    const double f = 0.8 + surround / 10.0;
    const double c = f >= 0.9 ? std::lerp(0.59, 0.69, (f - 0.9) * 10.0)
                              : std::lerp(0.525, 0.59, (f - 0.8) * 10.0);
    const double d = std::clamp(
        f * (1.0 - (1.0 / 3.6) * std::exp((-adaptingLuminance - 42.0) / 92.0)), 0.0, 1.0);

    ViewingConditions vc;
    vc.c = c;
    vc.nc = f;
    for (std::size_t i = 0; i < 3; ++i)
        vc.rgbD[i] = d * (100.0 / rgbW[i]) + 1.0 - d;

    const double k = 1.0 / (5.0 * adaptingLuminance + 1.0);
    const double k4 = k * k * k * k;
    const double k4f = 1.0 - k4;
    vc.fl = k4 * adaptingLuminance + 0.1 * k4f * k4f * std::cbrt(5.0 * adaptingLuminance);
    vc.n = yFromLstar(backgroundLstar) / whitePoint[1];
    vc.z = 1.48 + std::sqrt(vc.n);
    vc.nbb = 0.725 / std::pow(vc.n, 0.2);
    vc.ncb = vc.nbb;

    Vec3 rgbA{};
    for (std::size_t i = 0; i < 3; ++i) {
        // The same curve as adaptedResponse, without the sign handling.
        const double factor = std::pow(vc.fl * vc.rgbD[i] * rgbW[i] / 100.0, 0.42);
        rgbA[i] = 400.0 * factor / (factor + 27.13);
    }
    vc.aw = (2.0 * rgbA[0] + rgbA[1] + 0.05 * rgbA[2]) * vc.nbb;
    return vc;
}

} // namespace

const ViewingConditions& defaultViewingConditions() {
    static const ViewingConditions conditions = makeDefault();
    return conditions;
}

double adaptedResponse(double scaledDiscounted) {
    // pow of a negative base with a fractional exponent is NaN, so the magnitude is compressed and
    // the sign put back afterwards.
    const double compressed = std::pow(std::abs(scaledDiscounted), 0.42);
    return std::copysign(400.0 * compressed / (compressed + 27.13), scaledDiscounted);
}

double unadaptedResponse(double adapted) {
    const double magnitude = std::abs(adapted);
    // Solves y = 400x / (x + 27.13) for x. The forward curve stays below 400; a larger magnitude
    // would make the quotient negative, which max turns into 0.
    const double base = std::max(0.0, 27.13 * magnitude / (400.0 - magnitude));
    return std::copysign(std::pow(base, 1.0 / 0.42), adapted);
}

} // namespace zadi::app::theme
