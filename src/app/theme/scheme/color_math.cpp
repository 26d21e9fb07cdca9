/*
 * Converts between 8-bit sRGB channels, linear light, XYZ and L*, with the 3x3 matrix algebra this
 * takes. Linear light is the hub: lstarFromArgb passes through it to XYZ and takes Y, and
 * argbFromLstar comes back through it for greys. Rounding to whole channels happens only in
 * delinearized.
 */
#include "app/theme/scheme/color_math.h"

#include <algorithm>
#include <cmath>

namespace zadi::app::theme {

namespace {

constexpr double kEpsilon = 216.0 / 24389.0;
constexpr double kKappa = 24389.0 / 27.0;

// Both branches meet at kEpsilon: kKappa * t is 8 there, and (8 + 16) / 116 is 6/29, the cube root
// of 216/24389.
double labF(double t) {
    return t > kEpsilon ? std::cbrt(t) : (kKappa * t + 16.0) / 116.0;
}

double labInvF(double ft) {
    const double ft3 = ft * ft * ft;
    return ft3 > kEpsilon ? ft3 : (116.0 * ft - 16.0) / kKappa;
}

} // namespace

Vec3 multiply(const Mat3& m, const Vec3& v) {
    Vec3 out{};
    for (std::size_t r = 0; r < 3; ++r)
        out[r] = m[r][0] * v[0] + m[r][1] * v[1] + m[r][2] * v[2];
    return out;
}

Mat3 product(const Mat3& a, const Mat3& b) {
    Mat3 out{};
    for (std::size_t r = 0; r < 3; ++r)
        for (std::size_t c = 0; c < 3; ++c)
            out[r][c] = a[r][0] * b[0][c] + a[r][1] * b[1][c] + a[r][2] * b[2][c];
    return out;
}

// `m` must have a non-zero determinant.
Mat3 inverse(const Mat3& m) {
    // Adjugate over determinant; the matrices used here are well conditioned.
    const auto cof = [&m](std::size_t r, std::size_t c) {
        // Wrapping the indices builds the cofactor's sign in: (0, 1) takes columns 2 and 0, which
        // already negates the minor.
        const std::size_t r1 = (r + 1) % 3, r2 = (r + 2) % 3, c1 = (c + 1) % 3, c2 = (c + 2) % 3;
        return m[r1][c1] * m[r2][c2] - m[r1][c2] * m[r2][c1];
    };
    const double det = m[0][0] * cof(0, 0) + m[0][1] * cof(0, 1) + m[0][2] * cof(0, 2);
    Mat3 out{};
    // The swapped indices in cof(c, r) transpose the cofactors into the adjugate.
    for (std::size_t r = 0; r < 3; ++r)
        for (std::size_t c = 0; c < 3; ++c)
            out[r][c] = cof(c, r) / det;
    return out;
}

// Channels up to 10 take the straight part (10 / 255 is about 0.039), 11 and above the power
// curve.
double linearizedExact(double channel) {
    const double normalized = channel / 255.0;
    if (normalized <= 0.040449936)
        return normalized / 12.92 * 100.0;
    return std::pow((normalized + 0.055) / 1.055, 2.4) * 100.0;
}

// 0.0031308 * 12.92 is 0.040449936, so this switches where linearizedExact does. Negative input
// takes the straight part and never reaches pow.
double delinearizedExact(double linear) {
    const double normalized = linear / 100.0;
    const double encoded = normalized <= 0.0031308
                               ? normalized * 12.92
                               : 1.055 * std::pow(normalized, 1.0 / 2.4) - 0.055;
    return encoded * 255.0;
}

int delinearized(double linear) {
    return std::clamp(static_cast<int>(std::round(delinearizedExact(linear))), 0, 255);
}

std::uint32_t argbFromLinearRgb(const Vec3& linear) {
    return argbFromRgb(delinearized(linear[0]), delinearized(linear[1]), delinearized(linear[2]));
}

Vec3 xyzFromArgb(std::uint32_t argb) {
    return multiply(kXyzFromLinearRgb,
                    {linearized(redOf(argb)), linearized(greenOf(argb)), linearized(blueOf(argb))});
}

double yFromLstar(double lstar) {
    return 100.0 * labInvF((lstar + 16.0) / 116.0);
}

double lstarFromY(double y) {
    return labF(y / 100.0) * 116.0 - 16.0;
}

double lstarFromArgb(std::uint32_t argb) {
    return lstarFromY(xyzFromArgb(argb)[1]);
}

std::uint32_t argbFromLstar(double lstar) {
    const int grey = delinearized(yFromLstar(lstar));
    return argbFromRgb(grey, grey, grey);
}

// fmod keeps the sign of its input: -30 stays -30 and becomes 330, while 725 becomes 5.
double sanitizeDegrees(double degrees) {
    const double wrapped = std::fmod(degrees, 360.0);
    return wrapped < 0.0 ? wrapped + 360.0 : wrapped;
}

} // namespace zadi::app::theme
