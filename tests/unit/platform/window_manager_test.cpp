/*
 * Drives the window manager on a real QWindow and reads the outcome from Qt: window states, flags,
 * visibility and focus. The fixture calls init() first and hands over the window afterwards. Calls
 * made while no window exists must throw WindowManagerError, except init().
 */
#include "platform/qt_window_manager.h"

#include <QGuiApplication>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace zadi::platform;

namespace {

// Runs on the offscreen platform: states, flags, visibility and activation are observable there;
// stacking above other programs' windows needs a real window manager and is not checked here.
class QtWindowManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = std::make_unique<QWindow>();
        window->resize(400, 300);
        manager.init();
        manager.setWindow(window.get());
    }
    // Members are destroyed in reverse order, so the window goes before the manager that was given
    // its pointer.
    QtWindowManager manager;
    std::unique_ptr<QWindow> window;
};

TEST_F(QtWindowManagerTest, RestoringAMinimisedWindowShowsItAgain) {
    window->show();
    // Sets both states at once, so restore() must clear the minimised one and leave the maximised
    // one.
    window->setWindowStates(Qt::WindowMinimized | Qt::WindowMaximized);
    ASSERT_TRUE(manager.isMinimized());
    manager.restore();
    EXPECT_FALSE(manager.isMinimized());
    EXPECT_TRUE(window->windowStates().testFlag(Qt::WindowMaximized)) << "keeps its size state";
    EXPECT_TRUE(window->isVisible());
}

TEST_F(QtWindowManagerTest, ShowAndFocusActivateTheWindow) {
    manager.show();
    EXPECT_TRUE(window->isVisible());
    QWindow other;
    other.show();
    other.requestActivate();
    QCoreApplication::processEvents();
    // Focus changes arrive through the event loop. Without proof that the other window has focus,
    // the check after focus() could pass although it did nothing.
    ASSERT_EQ(QGuiApplication::focusWindow(), &other);

    manager.focus();
    QCoreApplication::processEvents();
    EXPECT_EQ(QGuiApplication::focusWindow(), window.get());
}

TEST_F(QtWindowManagerTest, AlwaysOnTopTogglesWithoutHidingTheWindow) {
    window->show();
    manager.setAlwaysOnTop(true);
    EXPECT_TRUE(window->flags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(window->isVisible());
    manager.setAlwaysOnTop(false);
    EXPECT_FALSE(window->flags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(window->isVisible());
}

TEST_F(QtWindowManagerTest, EveryCallFailsWhileThereIsNoWindow) {
    QtWindowManager early;
    EXPECT_NO_THROW(early.init()) << "start-up comes before the window";
    window.reset(); // a window that went away counts as none
    // One manager never had a window and the other has lost its own; both must refuse in the same
    // way.
    for (QtWindowManager* m : {&early, &manager}) {
        const std::function<void()> calls[] = {
            [m] { (void)m->isMinimized(); }, [m] { m->restore(); }, [m] { m->show(); },
            [m] { m->focus(); }, [m] { m->setAlwaysOnTop(true); }};
        for (const auto& call : calls)
            EXPECT_THROW(call(), WindowManagerError);
    }
}

} // namespace
