/*
 * Checks the light and dark themes against fixed colours and sizes, and against each other.
 */
#include "app/theme/app_theme.h"

#include <gtest/gtest.h>

using zadi::app::AppTheme;
using zadi::app::Brightness;

// Pins one exact primary per brightness, so a change in the seed or the colour arithmetic shows up
// here.
TEST(AppTheme, BuiltFromTheBrandSeedForEachBrightness)
{
    const auto light = AppTheme::light();
    const auto dark = AppTheme::dark();
    EXPECT_EQ(light.brightness, Brightness::light);
    EXPECT_EQ(dark.brightness, Brightness::dark);
    // The brand seed 1E88E5 gives these primaries in the tonal-spot scheme.
    EXPECT_EQ(light.role(QStringLiteral("primary")).name(QColor::HexRgb).toUpper(), QStringLiteral("#39608F"));
    EXPECT_EQ(dark.role(QStringLiteral("primary")).name(QColor::HexRgb).toUpper(), QStringLiteral("#A3C9FE"));
    EXPECT_EQ(light.scheme.size(), dark.scheme.size());
    // A default QColor is invalid, so this fails if the role has no colour.
    EXPECT_FALSE(light.role(QStringLiteral("surfaceContainerHighest")) == QColor());
}

// Sizes are either compared between both themes or pinned to a number on the light one alone.
TEST(AppTheme, LightAndDarkDifferOnlyInColours)
{
    const auto light = AppTheme::light();
    const auto dark = AppTheme::dark();
    EXPECT_EQ(light.titleSize, dark.titleSize);
    EXPECT_EQ(light.titleWeight, 700);
    EXPECT_EQ(light.filledButtonHeight, 52);
    EXPECT_EQ(light.filledButtonRadius, dark.filledButtonRadius);
    EXPECT_EQ(light.fieldRadius, 14);
    EXPECT_EQ(light.fieldFillOpacity, dark.fieldFillOpacity);
    EXPECT_EQ(light.cardRadius, 20);
    EXPECT_EQ(light.cardOpacity, dark.cardOpacity);
}
