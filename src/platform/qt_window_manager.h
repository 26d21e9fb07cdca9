#pragma once
// Window control on a QWindow. The window is handed over once the user interface has made it
// (setWindow); until then, and after it is gone, every window call throws WindowManagerError.
//
// What the display server lets a program do to come forward:
// - X11: the program asks the window manager to activate its window (_NET_ACTIVE_WINDOW),
//   which raises it too; a window manager with focus stealing prevention may refuse that, but
//   honours the stays-on-top state, so switching it on and then off (restacking the window on
//   top as it leaves that layer) lifts the window above the others all the same. A window left
//   unfocused asks for attention (its task bar entry flashes) until it is activated.
// - Wayland: a client cannot restack, pin or un-minimise its window. Activation goes through
//   xdg-activation, and the compositor decides; without a token from a recent user action it
//   usually only marks the window as wanting attention. Stacking requests are left out there.

#include "window_manager.h"

#include <QPointer>
#include <QWindow>

namespace zadi::platform {

class QtWindowManager final : public WindowManager {
public:
    void setWindow(QWindow* window);

    // Throws when the program has no graphical user interface.
    void init() override;
    bool isMinimized() const override;
    void restore() override;
    void show() override;
    void focus() override;
    void setAlwaysOnTop(bool onTop) override;

private:
    QWindow& window() const;

    QPointer<QWindow> window_;
};

} // namespace zadi::platform
