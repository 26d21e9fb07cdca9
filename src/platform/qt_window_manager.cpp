#include "qt_window_manager.h"

#include <QGuiApplication>

namespace zadi::platform {

void QtWindowManager::init() {
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr)
        throw WindowManagerError("no graphical application to manage windows of");
}

QWindow& QtWindowManager::window() const {
    if (window_.isNull())
        throw WindowManagerError("the main window does not exist");
    return *window_;
}

bool QtWindowManager::isMinimized() const {
    return window().windowStates().testFlag(Qt::WindowMinimized);
}

void QtWindowManager::restore() {
    QWindow& w = window();
    w.setWindowStates(w.windowStates() & ~Qt::WindowMinimized);
    w.setVisible(true);
}

void QtWindowManager::show() {
    window().setVisible(true);
}

void QtWindowManager::focus() {
    QWindow& w = window();
    w.raise();
    w.requestActivate();
}

void QtWindowManager::setAlwaysOnTop(bool onTop) {
    QWindow& w = window();
    const bool visible = w.isVisible();
    w.setFlag(Qt::WindowStaysOnTopHint, onTop);
    // Some platforms unmap a window whose flags change; keep it on screen.
    if (visible && !w.isVisible())
        w.setVisible(true);
}

} // namespace zadi::platform
