/*
 * Builds the list of named colours from one seed colour. tonalSpotScheme converts the seed to HCT
 * and walks kRoles; for each row paletteFor supplies hue and chroma, and the row's light or dark
 * tone picks the colour from that palette. Only the seed's hue counts: its chroma and tone do not
 * affect the result.
 */
#include "app/theme/scheme/color_scheme.h"

#include "app/theme/scheme/color_math.h"
#include "app/theme/scheme/hct.h"
#include "app/theme/scheme/tonal_palette.h"

#include <array>

namespace zadi::app::theme {

namespace {

enum class Palette { Primary, Secondary, Tertiary, Neutral, NeutralVariant, Error };

// One role: the palette it draws from and its tone in the light and in the dark scheme. At
// standard contrast these tones already meet every role's contrast target against its
// background, so they are final for any seed.
struct RoleRule {
    // Views a string literal, so the copies handed out in SchemeRole stay valid for the whole run.
    std::string_view name;
    Palette palette;
    // Tones run from 0, black, to 100, white.
    double light;
    double dark;
};

// Row order is the order of the result. Names must stay unique, as ThemeData::role returns the
// first match. The array size follows from the rows, so a new role needs only a new row, unless it
// draws on a new palette.
constexpr std::array kRoles{
    RoleRule{"primary", Palette::Primary, 40, 80},
    RoleRule{"onPrimary", Palette::Primary, 100, 20},
    RoleRule{"primaryContainer", Palette::Primary, 90, 30},
    RoleRule{"onPrimaryContainer", Palette::Primary, 30, 90},
    RoleRule{"secondary", Palette::Secondary, 40, 80},
    RoleRule{"onSecondary", Palette::Secondary, 100, 20},
    RoleRule{"secondaryContainer", Palette::Secondary, 90, 30},
    RoleRule{"onSecondaryContainer", Palette::Secondary, 30, 90},
    RoleRule{"tertiary", Palette::Tertiary, 40, 80},
    RoleRule{"onTertiary", Palette::Tertiary, 100, 20},
    RoleRule{"tertiaryContainer", Palette::Tertiary, 90, 30},
    RoleRule{"onTertiaryContainer", Palette::Tertiary, 30, 90},
    RoleRule{"error", Palette::Error, 40, 80},
    RoleRule{"onError", Palette::Error, 100, 20},
    RoleRule{"errorContainer", Palette::Error, 90, 30},
    RoleRule{"onErrorContainer", Palette::Error, 30, 90},
    RoleRule{"background", Palette::Neutral, 98, 6},
    RoleRule{"onBackground", Palette::Neutral, 10, 90},
    RoleRule{"surface", Palette::Neutral, 98, 6},
    RoleRule{"onSurface", Palette::Neutral, 10, 90},
    RoleRule{"surfaceVariant", Palette::NeutralVariant, 90, 30},
    RoleRule{"onSurfaceVariant", Palette::NeutralVariant, 30, 80},
    RoleRule{"outline", Palette::NeutralVariant, 50, 60},
    RoleRule{"outlineVariant", Palette::NeutralVariant, 80, 30},
    RoleRule{"shadow", Palette::Neutral, 0, 0},
    RoleRule{"scrim", Palette::Neutral, 0, 0},
    RoleRule{"inverseSurface", Palette::Neutral, 20, 90},
    RoleRule{"inverseOnSurface", Palette::Neutral, 95, 20},
    RoleRule{"inversePrimary", Palette::Primary, 80, 40},
    RoleRule{"surfaceDim", Palette::Neutral, 87, 6},
    RoleRule{"surfaceBright", Palette::Neutral, 98, 24},
    RoleRule{"surfaceContainerLowest", Palette::Neutral, 100, 4},
    RoleRule{"surfaceContainerLow", Palette::Neutral, 96, 10},
    RoleRule{"surfaceContainer", Palette::Neutral, 94, 12},
    RoleRule{"surfaceContainerHigh", Palette::Neutral, 92, 17},
    RoleRule{"surfaceContainerHighest", Palette::Neutral, 90, 22},
};

// Chroma is fixed per palette, so a pale and a vivid seed of equal hue give the same scheme. The
// neutrals keep the seed's hue at low chroma, which makes them tinted greys.
TonalPalette paletteFor(Palette palette, const Hct& seed) {
    switch (palette) {
    case Palette::Primary:
        return {seed.hue, 36.0};
    case Palette::Secondary:
        return {seed.hue, 16.0};
    case Palette::Tertiary:
        // The sum can pass a full turn: a seed hue of 330 gives 390, which wraps to 30.
        return {sanitizeDegrees(seed.hue + 60.0), 24.0};
    case Palette::Neutral:
        return {seed.hue, 6.0};
    case Palette::NeutralVariant:
        return {seed.hue, 8.0};
    case Palette::Error:
        // Independent of the seed, so error colours are the same in every scheme of one
        // brightness.
        return {25.0, 84.0};
    }
    // Reached only by a value outside the enumerators, since each case returns.
    return {};
}

} // namespace

std::vector<SchemeRole> tonalSpotScheme(std::uint32_t seedArgb, bool dark) {
    const Hct seed = Hct::fromArgb(seedArgb);
    std::vector<SchemeRole> roles;
    roles.reserve(kRoles.size());
    // For a seed hue of 200, "tertiary" in the dark scheme is hue 260, chroma 24, tone 80; the
    // light scheme takes tone 40 of the same palette.
    for (const RoleRule& rule : kRoles)
        roles.push_back(
            {rule.name, paletteFor(rule.palette, seed).tone(dark ? rule.dark : rule.light)});
    return roles;
}

} // namespace zadi::app::theme
