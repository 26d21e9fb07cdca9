#pragma once
// Window control on a QWindow. The window is handed over once the user interface has made it
// (setWindow); until then, and after it is gone, every window call throws WindowManagerError.

#include "window_manager.h"

#include <QPointer>
#include <QWindow>

namespace zadi::platform {

class QtWindowManager final : public WindowManager {
public:
    void setWindow(QWindow* window) { window_ = window; }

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
