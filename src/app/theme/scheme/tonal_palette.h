#pragma once
// A tonal palette: every tone of one HCT hue at one chroma (less where sRGB cannot reach it).

#include <cstdint>

namespace zadi::app::theme {

struct TonalPalette {
    double hue = 0;
    double chroma = 0;

    std::uint32_t tone(double t) const;
};

} // namespace zadi::app::theme
