#include "app/theme/scheme/color_scheme.h"

#include "app/theme/scheme/color_math.h"
#include "app/theme/scheme/hct.h"
#include "app/theme/scheme/tonal_palette.h"

#include <array>

namespace zadi::app::theme {

namespace {

enum class Palette { primary, secondary, tertiary, neutral, neutralVariant, error };

// One role: the palette it draws from and its tone in the light and in the dark scheme. At
// standard contrast these tones already meet every role's contrast target against its
// background, so they are final for any seed.
struct RoleRule {
    std::string_view name;
    Palette palette;
    double light;
    double dark;
};

constexpr std::array kRoles{
    RoleRule{"primary", Palette::primary, 40, 80},
    RoleRule{"onPrimary", Palette::primary, 100, 20},
    RoleRule{"primaryContainer", Palette::primary, 90, 30},
    RoleRule{"onPrimaryContainer", Palette::primary, 30, 90},
    RoleRule{"secondary", Palette::secondary, 40, 80},
    RoleRule{"onSecondary", Palette::secondary, 100, 20},
    RoleRule{"secondaryContainer", Palette::secondary, 90, 30},
    RoleRule{"onSecondaryContainer", Palette::secondary, 30, 90},
    RoleRule{"tertiary", Palette::tertiary, 40, 80},
    RoleRule{"onTertiary", Palette::tertiary, 100, 20},
    RoleRule{"tertiaryContainer", Palette::tertiary, 90, 30},
    RoleRule{"onTertiaryContainer", Palette::tertiary, 30, 90},
    RoleRule{"error", Palette::error, 40, 80},
    RoleRule{"onError", Palette::error, 100, 20},
    RoleRule{"errorContainer", Palette::error, 90, 30},
    RoleRule{"onErrorContainer", Palette::error, 30, 90},
    RoleRule{"background", Palette::neutral, 98, 6},
    RoleRule{"onBackground", Palette::neutral, 10, 90},
    RoleRule{"surface", Palette::neutral, 98, 6},
    RoleRule{"onSurface", Palette::neutral, 10, 90},
    RoleRule{"surfaceVariant", Palette::neutralVariant, 90, 30},
    RoleRule{"onSurfaceVariant", Palette::neutralVariant, 30, 80},
    RoleRule{"outline", Palette::neutralVariant, 50, 60},
    RoleRule{"outlineVariant", Palette::neutralVariant, 80, 30},
    RoleRule{"shadow", Palette::neutral, 0, 0},
    RoleRule{"scrim", Palette::neutral, 0, 0},
    RoleRule{"inverseSurface", Palette::neutral, 20, 90},
    RoleRule{"inverseOnSurface", Palette::neutral, 95, 20},
    RoleRule{"inversePrimary", Palette::primary, 80, 40},
    RoleRule{"surfaceDim", Palette::neutral, 87, 6},
    RoleRule{"surfaceBright", Palette::neutral, 98, 24},
    RoleRule{"surfaceContainerLowest", Palette::neutral, 100, 4},
    RoleRule{"surfaceContainerLow", Palette::neutral, 96, 10},
    RoleRule{"surfaceContainer", Palette::neutral, 94, 12},
    RoleRule{"surfaceContainerHigh", Palette::neutral, 92, 17},
    RoleRule{"surfaceContainerHighest", Palette::neutral, 90, 22},
};

TonalPalette paletteFor(Palette palette, const Hct& seed) {
    switch (palette) {
    case Palette::primary:
        return {seed.hue, 36.0};
    case Palette::secondary:
        return {seed.hue, 16.0};
    case Palette::tertiary:
        return {sanitizeDegrees(seed.hue + 60.0), 24.0};
    case Palette::neutral:
        return {seed.hue, 6.0};
    case Palette::neutralVariant:
        return {seed.hue, 8.0};
    case Palette::error:
        return {25.0, 84.0};
    }
    return {};
}

} // namespace

std::vector<SchemeRole> tonalSpotScheme(std::uint32_t seedArgb, bool dark) {
    const Hct seed = Hct::fromArgb(seedArgb);
    std::vector<SchemeRole> roles;
    roles.reserve(kRoles.size());
    for (const RoleRule& rule : kRoles)
        roles.push_back(
            {rule.name, paletteFor(rule.palette, seed).tone(dark ? rule.dark : rule.light)});
    return roles;
}

} // namespace zadi::app::theme
