/*
 * Builds both colour maps once and passes on the desktop's change signal; a switch then only
 * alters which theme current() returns.
 */
#include "theme_bridge.h"

#include "desktop_appearance.h"

namespace zadi::app {

namespace {
QVariantMap colorMap(const ThemeData& theme) {
    QVariantMap map;
    for (const auto& [name, colour] : theme.scheme)
        map.insert(name, colour);
    return map;
}
} // namespace

// The maps read light_ and dark_, which are declared earlier and so already filled.
ThemeBridge::ThemeBridge(QObject* parent)
    : QObject(parent)
    , lightColors_(colorMap(light_))
    , darkColors_(colorMap(dark_))
    , appearance_(new DesktopAppearance(this)) {
    connect(appearance_, &DesktopAppearance::changed, this, &ThemeBridge::changed);
}

const ThemeData& ThemeBridge::current() const {
    return appearance_->prefersDark() ? dark_ : light_;
}

} // namespace zadi::app
