#pragma once
// Control of the program's main window: bring it forward for an incoming call. Each call throws
// WindowManagerError when there is no window to act on.

#include <stdexcept>

namespace zadi::platform {

class WindowManagerError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class WindowManager {
public:
    virtual ~WindowManager() = default;

    // Prepares window control at start-up, before the window exists.
    virtual void init() = 0;
    virtual bool isMinimized() const = 0;
    // Undoes a minimise, keeping a maximised or full-screen window so.
    virtual void restore() = 0;
    virtual void show() = 0;
    virtual void focus() = 0;
    virtual void setAlwaysOnTop(bool onTop) = 0;
};

} // namespace zadi::platform
