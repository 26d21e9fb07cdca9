/*
 * Turns the brand's seed colour into a ThemeData for one brightness and finds its colours by role
 * name.
 */
#include "app_theme.h"

#include "app/config/brand.h"
#include "app/theme/scheme/color_scheme.h"

namespace zadi::app {

// The match is case-sensitive; an unknown name yields an invalid QColor.
QColor ThemeData::role(const QString& name) const {
    for (const auto& [roleName, colour] : scheme)
        if (roleName == name)
            return colour;
    return {};
}

ThemeData AppTheme::_base(Brightness brightness) {
    ThemeData theme;
    theme.brightness = brightness;
    // A string_view need not end in a null character, hence the explicit length.
    for (const auto& role :
         theme::tonalSpotScheme(Brand::seedColor(), brightness == Brightness::Dark))
        theme.scheme.emplace_back(
            QString::fromLatin1(role.name.data(), static_cast<qsizetype>(role.name.size())),
            QColor::fromRgba(role.argb));
    return theme;
}

} // namespace zadi::app
