/*
 * Pairs both colour sets with the desktop's appearance: its change signal is passed on to QML, and
 * each read picks the theme afresh.
 */
#include "theme_bridge.h"

#include "desktop_appearance.h"

namespace zadi::app {

ThemeBridge::ThemeBridge(QObject* parent)
    : QObject(parent)
    , lightColors_(new ThemeColors(light_, this))
    , darkColors_(new ThemeColors(dark_, this))
    , appearance_(new DesktopAppearance(this)) {
    connect(appearance_, &DesktopAppearance::changed, this, &ThemeBridge::changed);
}

const ThemeData& ThemeBridge::current() const {
    return appearance_->prefersDark() ? dark_ : light_;
}

} // namespace zadi::app
