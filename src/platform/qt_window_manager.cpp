#include "qt_window_manager.h"

#include <QGuiApplication>
#include <QMetaMethod>

namespace zadi::platform {

namespace {

bool onWayland() {
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

// Qt keeps its own note that a window asked for attention and ignores further requests until
// that note is cleared; the window manager drops the request itself once the window is
// activated, so the note is cleared then too, through the slot alert() clears it with.
void clearAttentionOnActivation(QWindow* window) {
    const int clear = window->metaObject()->indexOfMethod("_q_clearAlert()");
    if (clear < 0)
        return;
    QObject::connect(window, &QWindow::activeChanged, window, [window, clear] {
        if (window->isActive())
            window->metaObject()->method(clear).invoke(window, Qt::DirectConnection);
    });
}

} // namespace

void QtWindowManager::setWindow(QWindow* window) {
    window_ = window;
    if (window)
        clearAttentionOnActivation(window);
}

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
    // No restack request of our own here: the window manager raises the window it activates,
    // and openbox answers a restack request from an unfocused window so that a following
    // stays-on-top switch puts the window back under the others.
    QWindow& w = window();
    w.requestActivate();
    if (!w.isActive())
        w.alert(0);
}

void QtWindowManager::setAlwaysOnTop(bool onTop) {
    QWindow& w = window();
    if (onWayland())
        return;
    const bool visible = w.isVisible();
    w.setFlag(Qt::WindowStaysOnTopHint, onTop);
    // Some platforms unmap a window whose flags change; keep it on screen.
    if (visible && !w.isVisible())
        w.setVisible(true);
    // Leaving the stays-on-top layer, the window stays above the ordinary windows (openbox
    // would put it back where it was before).
    if (!onTop)
        w.raise();
}

} // namespace zadi::platform
