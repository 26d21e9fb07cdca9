#pragma once
// CAM16 appearance correlates of an sRGB colour under the default viewing conditions.

#include <cstdint>

namespace zadi::app::theme {

struct Cam16 {
    double hue = 0;    // degrees, [0, 360)
    double chroma = 0; // C
    double j = 0;      // lightness J
};

Cam16 cam16FromArgb(std::uint32_t argb);

} // namespace zadi::app::theme
