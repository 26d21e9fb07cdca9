/*
 * Answers each tone by running the HCT solver again; nothing is cached.
 */
#include "app/theme/scheme/tonal_palette.h"

#include "app/theme/scheme/hct.h"

namespace zadi::app::theme {

std::uint32_t TonalPalette::tone(double t) const {
    return solveHct(hue, chroma, t);
}

} // namespace zadi::app::theme
