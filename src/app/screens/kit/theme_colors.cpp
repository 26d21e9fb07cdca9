/*
 * Copies a theme's colour scheme, a list of names and colours, into the members of ThemeColors. A
 * table links each role name to a pointer to its member, and the constructor looks every scheme
 * entry up in it. A new role needs both a member and a row in the table.
 */
#include "theme_colors.h"

#include <utility>

namespace zadi::app {

namespace {

// The member of each role, in the scheme's order.
constexpr std::pair<const char*, QColor ThemeColors::*> roleMembers[] = {
    {"primary", &ThemeColors::primary},
    {"onPrimary", &ThemeColors::onPrimary},
    {"primaryContainer", &ThemeColors::primaryContainer},
    {"onPrimaryContainer", &ThemeColors::onPrimaryContainer},
    {"secondary", &ThemeColors::secondary},
    {"onSecondary", &ThemeColors::onSecondary},
    {"secondaryContainer", &ThemeColors::secondaryContainer},
    {"onSecondaryContainer", &ThemeColors::onSecondaryContainer},
    {"tertiary", &ThemeColors::tertiary},
    {"onTertiary", &ThemeColors::onTertiary},
    {"tertiaryContainer", &ThemeColors::tertiaryContainer},
    {"onTertiaryContainer", &ThemeColors::onTertiaryContainer},
    {"error", &ThemeColors::error},
    {"onError", &ThemeColors::onError},
    {"errorContainer", &ThemeColors::errorContainer},
    {"onErrorContainer", &ThemeColors::onErrorContainer},
    {"background", &ThemeColors::background},
    {"onBackground", &ThemeColors::onBackground},
    {"surface", &ThemeColors::surface},
    {"onSurface", &ThemeColors::onSurface},
    {"surfaceVariant", &ThemeColors::surfaceVariant},
    {"onSurfaceVariant", &ThemeColors::onSurfaceVariant},
    {"outline", &ThemeColors::outline},
    {"outlineVariant", &ThemeColors::outlineVariant},
    {"shadow", &ThemeColors::shadow},
    {"scrim", &ThemeColors::scrim},
    {"inverseSurface", &ThemeColors::inverseSurface},
    {"inverseOnSurface", &ThemeColors::inverseOnSurface},
    {"inversePrimary", &ThemeColors::inversePrimary},
    {"surfaceDim", &ThemeColors::surfaceDim},
    {"surfaceBright", &ThemeColors::surfaceBright},
    {"surfaceContainerLowest", &ThemeColors::surfaceContainerLowest},
    {"surfaceContainerLow", &ThemeColors::surfaceContainerLow},
    {"surfaceContainer", &ThemeColors::surfaceContainer},
    {"surfaceContainerHigh", &ThemeColors::surfaceContainerHigh},
    {"surfaceContainerHighest", &ThemeColors::surfaceContainerHighest},
};

} // namespace

// Reads the theme only while constructing, so a later change to it does not reach this object. A
// role that the scheme lacks keeps its member's initial value.
ThemeColors::ThemeColors(const ThemeData& theme, QObject* parent)
    : QObject(parent) {
    for (const auto& [name, colour] : theme.scheme) {
        bool known = false;
        for (const auto& [role, member] : roleMembers) {
            // Names are compared exactly, including case: "onPrimary" sets onPrimary and leaves
            // primary alone.
            if (name == QLatin1String(role)) {
                this->*member = colour;
                known = true;
            }
        }
        // Stops a debug build at a name without a row. Where Qt's assertions are compiled out,
        // such an entry is skipped.
        Q_ASSERT_X(known, "ThemeColors", qPrintable(QStringLiteral("no property for ") + name));
    }
}

} // namespace zadi::app
