#pragma once
// CAM16 viewing conditions of the standard default: D65 white, adapting luminance of a mid-grey
// (L* 50) lit at 200/pi, background L* 50, average surround, illuminant not discounted.

#include "app/theme/scheme/color_math.h"

namespace zadi::app::theme {

struct ViewingConditions {
    double n = 0;
    double aw = 0;  // achromatic response of the white
    double nbb = 0; // background induction
    double ncb = 0; // chromatic induction
    double c = 0;   // surround exponent
    double nc = 0;  // surround factor
    Vec3 rgbD{};    // per-channel degree of adaptation
    double fl = 0;  // luminance adaptation
    double z = 0;
};

const ViewingConditions& defaultViewingConditions();

// CAT16 cone response from CIE XYZ.
inline constexpr Mat3 kCat16FromXyz{{
    {0.401288, 0.650173, -0.051461},
    {-0.250268, 1.204414, 0.045854},
    {-0.002079, 0.048952, 0.953127},
}};

// Post-adaptation compression of one cone response (signed).
double adaptedResponse(double scaledDiscounted);
// Inverse of adaptedResponse.
double unadaptedResponse(double adapted);

} // namespace zadi::app::theme
