/*
 * Keeps a light and a dark theme side by side and answers each property from the one the desktop
 * currently prefers. No chosen theme is stored: the getters go through current(), so the changed
 * signal only has to make QML read again. The colours are two ready-made objects, and a switch
 * hands QML the other pointer.
 */
#pragma once
// The theme as QML sees it (the singleton `Theme`): the colour roles of the current brightness and
// the component settings, switching between light and dark with the desktop.

#include "app/theme/app_theme.h"
#include "theme_colors.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace zadi::app {

// A forward declaration is enough for the pointer below and keeps the D-Bus headers out of this
// one.
class DesktopAppearance;

class ThemeBridge : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Theme)
    QML_SINGLETON
    Q_PROPERTY(bool dark READ dark NOTIFY changed)
    Q_PROPERTY(zadi::app::ThemeColors* colors READ colors NOTIFY changed)
    Q_PROPERTY(double titleSize READ titleSize CONSTANT)
    Q_PROPERTY(int titleWeight READ titleWeight CONSTANT)
    Q_PROPERTY(double filledButtonHeight READ filledButtonHeight CONSTANT)
    Q_PROPERTY(double filledButtonRadius READ filledButtonRadius CONSTANT)
    Q_PROPERTY(double filledButtonLabelSize READ filledButtonLabelSize CONSTANT)
    Q_PROPERTY(int filledButtonLabelWeight READ filledButtonLabelWeight CONSTANT)
    Q_PROPERTY(double fieldRadius READ fieldRadius CONSTANT)
    Q_PROPERTY(double fieldPadding READ fieldPadding CONSTANT)
    Q_PROPERTY(double fieldFillOpacity READ fieldFillOpacity CONSTANT)
    Q_PROPERTY(double cardRadius READ cardRadius CONSTANT)
    Q_PROPERTY(double cardOpacity READ cardOpacity CONSTANT)
    Q_PROPERTY(int snackbarMs READ snackbarMs CONSTANT)

public:
    explicit ThemeBridge(QObject* parent = nullptr);

    bool dark() const { return current().brightness == Brightness::Dark; }
    ThemeColors* colors() const { return dark() ? darkColors_ : lightColors_; }
    // This and the getters below back CONSTANT properties, which QML does not read again on
    // changed. A value that differed between the two themes would not follow a switch.
    double titleSize() const { return current().titleSize; }
    int titleWeight() const { return current().titleWeight; }
    double filledButtonHeight() const { return current().filledButtonHeight; }
    double filledButtonRadius() const { return current().filledButtonRadius; }
    double filledButtonLabelSize() const { return current().filledButtonLabelSize; }
    int filledButtonLabelWeight() const { return current().filledButtonLabelWeight; }
    double fieldRadius() const { return current().fieldRadius; }
    double fieldPadding() const { return current().fieldPadding; }
    double fieldFillOpacity() const { return current().fieldFillOpacity; }
    double cardRadius() const { return current().cardRadius; }
    double cardOpacity() const { return current().cardOpacity; }
    int snackbarMs() const { return current().snackbarMs; }

signals:
    void changed();

private:
    const ThemeData& current() const;

    // Both themes must stay declared before the colour objects, whose construction reads them.
    ThemeData light_ = AppTheme::light();
    ThemeData dark_ = AppTheme::dark();
    // Owned through QObject parentage, like the two members below.
    ThemeColors* lightColors_;
    ThemeColors* darkColors_;
    DesktopAppearance* appearance_;
};

} // namespace zadi::app
