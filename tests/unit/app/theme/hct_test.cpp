#include "app/theme/scheme/cam16.h"
#include "app/theme/scheme/color_math.h"
#include "app/theme/scheme/hct.h"
#include "app/theme/scheme/hex_color.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zadi::app::theme {
namespace {

// Published HCT coordinates of the sRGB primaries and the neutral extremes.
TEST(Hct, KnownColoursHaveTheirPublishedCoordinates) {
    struct Case {
        std::uint32_t argb;
        double hue, chroma, tone;
    };
    const Case cases[] = {
        {0xFFFF0000, 27.408, 113.357, 53.233},
        {0xFF00FF00, 142.139, 108.410, 87.737},
        {0xFF0000FF, 282.788, 87.230, 32.302},
        {0xFF000000, 0.0, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        const Hct hct = Hct::fromArgb(c.argb);
        EXPECT_NEAR(hct.hue, c.hue, 0.001) << formatHexRgb(c.argb);
        EXPECT_NEAR(hct.chroma, c.chroma, 0.001) << formatHexRgb(c.argb);
        EXPECT_NEAR(hct.tone, c.tone, 0.001) << formatHexRgb(c.argb);
    }
    const Hct white = Hct::fromArgb(0xFFFFFFFF);
    EXPECT_NEAR(white.tone, 100.0, 1e-9);
    EXPECT_LT(white.chroma, 3.0); // D65 white is nearly neutral under the default conditions
    EXPECT_NEAR(cam16FromArgb(0xFFFFFFFF).j, 100.0, 1e-6);
}

// Every sRGB colour is reached again from its own hue, chroma and tone.
TEST(Hct, SolverReturnsEverySampledColourFromItsCoordinates) {
    int mismatches = 0;
    for (int r = 0; r <= 255; r += 15)
        for (int g = 0; g <= 255; g += 15)
            for (int b = 0; b <= 255; b += 15) {
                const std::uint32_t argb = argbFromRgb(r, g, b);
                const Hct hct = Hct::fromArgb(argb);
                if (solveHct(hct.hue, hct.chroma, hct.tone) != argb) {
                    ++mismatches;
                    ADD_FAILURE() << formatHexRgb(argb) << " came back as "
                                  << formatHexRgb(solveHct(hct.hue, hct.chroma, hct.tone));
                }
                if (mismatches > 10)
                    return;
            }
}

// Asking for more chroma than sRGB holds gives the most colourful colour of that hue and tone: it
// sits on the gamut surface (a channel at 0 or 255) and keeps the tone and, roughly, the hue.
TEST(Hct, UnreachableChromaClampsToTheGamutSurface) {
    for (double hue = 0; hue < 360; hue += 15) {
        for (double tone : {10.0, 30.0, 50.0, 70.0, 90.0}) {
            const std::uint32_t argb = solveHct(hue, 200.0, tone);
            const Hct got = Hct::fromArgb(argb);
            const int channels[] = {redOf(argb), greenOf(argb), blueOf(argb)};
            const bool onSurface = std::any_of(std::begin(channels), std::end(channels),
                                               [](int c) { return c == 0 || c == 255; });
            EXPECT_TRUE(onSurface) << hue << " " << tone << " " << formatHexRgb(argb);
            EXPECT_NEAR(got.tone, tone, 0.5) << hue << " " << tone;
            const double hueError = std::abs(std::remainder(got.hue - hue, 360.0));
            EXPECT_LT(hueError, 3.0) << hue << " " << tone << " " << formatHexRgb(argb);
            EXPECT_LT(got.chroma, 200.0);
        }
    }
}

TEST(Hct, ZeroChromaAndExtremeTonesGiveGreys) {
    EXPECT_EQ(solveHct(120.0, 0.0, 50.0), argbFromLstar(50.0));
    EXPECT_EQ(solveHct(120.0, 50.0, 0.0), 0xFF000000u);
    EXPECT_EQ(solveHct(120.0, 50.0, 100.0), 0xFFFFFFFFu);
    EXPECT_EQ(solveHct(-240.0, 30.0, 60.0), solveHct(120.0, 30.0, 60.0));
}

} // namespace
} // namespace zadi::app::theme
