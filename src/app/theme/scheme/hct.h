#pragma once
// HCT: CAM16 hue and chroma with CIE L* as tone, and the solver that finds the sRGB colour for a
// hue, chroma and tone (the most chromatic colour of that hue and tone when the chroma is out of
// the sRGB gamut).

#include <cstdint>

namespace zadi::app::theme {

struct Hct {
    double hue = 0;    // degrees, [0, 360)
    double chroma = 0; // CAM16 chroma
    double tone = 0;   // L*, 0..100

    static Hct fromArgb(std::uint32_t argb);
};

std::uint32_t solveHct(double hue, double chroma, double tone);

} // namespace zadi::app::theme
