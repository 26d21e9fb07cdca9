#pragma once
// Plain sRGB colour arithmetic: 8-bit channels, linear light, CIE XYZ and CIE L* (D65 white).

#include <array>
#include <cstdint>

namespace zadi::app::theme {

using Vec3 = std::array<double, 3>;
using Mat3 = std::array<Vec3, 3>;

// Linear sRGB (0..100 per channel) to CIE XYZ (0..100) under D65; its middle row is luminance.
inline constexpr Mat3 kXyzFromLinearRgb{{
    {0.41233895, 0.35762064, 0.18051042},
    {0.2126, 0.7152, 0.0722},
    {0.01932141, 0.11916382, 0.95034478},
}};
inline constexpr Vec3 kYFromLinearRgb = kXyzFromLinearRgb[1];

Vec3 multiply(const Mat3& m, const Vec3& v);
Mat3 product(const Mat3& a, const Mat3& b);
Mat3 inverse(const Mat3& m);

constexpr std::uint32_t argbFromRgb(int r, int g, int b) {
    return 0xFF000000u | (static_cast<std::uint32_t>(r & 0xFF) << 16) |
           (static_cast<std::uint32_t>(g & 0xFF) << 8) | static_cast<std::uint32_t>(b & 0xFF);
}
constexpr int redOf(std::uint32_t argb) {
    return static_cast<int>((argb >> 16) & 0xFF);
}
constexpr int greenOf(std::uint32_t argb) {
    return static_cast<int>((argb >> 8) & 0xFF);
}
constexpr int blueOf(std::uint32_t argb) {
    return static_cast<int>(argb & 0xFF);
}

// An sRGB channel on the 0..255 scale (not necessarily whole) as linear light, 0..100.
double linearizedExact(double channel);
// An 8-bit sRGB channel as linear light, 0..100.
inline double linearized(int channel) {
    return linearizedExact(channel);
}
// Linear light 0..100 as an sRGB channel on the 0..255 scale, neither rounded nor clamped.
double delinearizedExact(double linear);
// Linear light 0..100 as a rounded 8-bit sRGB channel, clamped to 0..255.
int delinearized(double linear);

std::uint32_t argbFromLinearRgb(const Vec3& linear);
Vec3 xyzFromArgb(std::uint32_t argb);

double yFromLstar(double lstar);
double lstarFromY(double y);
double lstarFromArgb(std::uint32_t argb);
// The grey of lightness `lstar`.
std::uint32_t argbFromLstar(double lstar);

// Angle in degrees brought into [0, 360).
double sanitizeDegrees(double degrees);

} // namespace zadi::app::theme
