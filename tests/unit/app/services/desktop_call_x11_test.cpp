// An incoming call brings the program's window forward on a real X11 desktop (Xvfb with
// openbox), under another program's window that has the focus.

#include "service_fixture.h"

#include "app/services/audio/audio_devices.h"
#include "app/services/audio/desktop_call.h"
#include "doubles/fake_method_channel.h"
#include "doubles/manual_clock.h"
#include "doubles/memory_preferences.h"
#include "platform/qt_window_manager.h"

#include <QProcess>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>

using zadi::app::DesktopCall;

namespace zadi::test {
namespace {

// Raises a QWindow through QtWindowManager from beneath an xmessage window and judges the result
// by the X properties that xprop prints, with little reliance on Qt's own view. The helpers turn
// those properties into window ids in one common form, and the tests poll them through
// eventually(), since a window manager acts some time after it is asked. SetUp() ends with our
// window covered and the focus elsewhere, which is where each test begins. Only the ringtone is
// scripted.
QString xprop(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral("xprop"), arguments);
    process.waitForFinished(5000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Gives lower-case digits without leading zeros. Ids printed by xprop and ours() both pass through
// here, so they can be compared as text: 0x0A00007 becomes 0xa00007.
QString hex(WId id) {
    return QStringLiteral("0x") + QString::number(id, 16);
}

// The client windows from bottom to top.
QStringList stacking() {
    const QString line = xprop({"-root", "_NET_CLIENT_LIST_STACKING"});
    // The ids follow a '#' as a comma-separated list. Without that sign the property is not set,
    // and the result is an empty list.
    const qsizetype start = line.indexOf('#');
    if (start < 0)
        return {};
    QStringList ids = line.mid(start + 1).split(',', Qt::SkipEmptyParts);
    for (QString& id : ids)
        id = hex(id.trimmed().toULongLong(nullptr, 16));
    return ids;
}

QString activeWindow() {
    const QString line = xprop({"-root", "_NET_ACTIVE_WINDOW"});
    const qsizetype start = line.indexOf('#');
    return start < 0 ? QString() : hex(line.mid(start + 1).trimmed().toULongLong(nullptr, 16));
}

bool eventually(const std::function<bool()>& condition) {
    // Keeps this program's event loop running during the wait, which the window needs to handle
    // what the X server sends it. It returns as soon as the condition holds.
    return QTest::qWaitFor(condition, 10000);
}

class DesktopCallOnX11 : public ::testing::Test {
protected:
    void SetUp() override {
        channel.reply(QStringLiteral("ringStart"), true);
        channel.reply(QStringLiteral("ringStop"), QVariant());
        window.setTitle(QStringLiteral("Quorvix Zadi"));
        window.resize(480, 640);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        manager.setWindow(&window);
        // No fallback player is given, as the channel answers "ringStart" with true.
        DesktopCall::configure({&manager, &devices, nullptr});
        wait(DesktopCall::initWindow());

        // Another program opens a big window over ours and takes the focus.
        cover.start(QStringLiteral("xmessage"),
                    {"-geometry", "1200x780+0+0", "-name", "cover", "Outra janela"});
        // Waits until the cover is really on top and active. Without this a test could pass merely
        // because our window had never been covered.
        ASSERT_TRUE(eventually([this] {
            const QStringList ids = stacking();
            return ids.size() == 2 && ids.last() != ours() && activeWindow() == ids.last();
        }));
    }
    void TearDown() override {
        DesktopCall::configure({});
        cover.kill();
        cover.waitForFinished(5000);
    }

    QString ours() const { return hex(window.winId()); }
    QString wmState() const { return xprop({"-id", ours(), "WM_STATE"}); }
    QString netWmState() const { return xprop({"-id", ours(), "_NET_WM_STATE"}); }

    host::FakeMethodChannel channel;
    platform::MemoryPreferences preferences;
    platform::ManualClock clock;
    app::AudioDevices devices{channel, preferences, clock, QStringLiteral("/tmp/ringtone.wav")};
    platform::QtWindowManager manager;
    QWindow window;
    QProcess cover;
};

TEST_F(DesktopCallOnX11, AMinimisedWindowComesToTheFrontAsAnOrdinaryWindow) {
    window.showMinimized();
    // The window must have reached the iconic state first, or the announcement would have nothing
    // to restore.
    ASSERT_TRUE(eventually([this] { return wmState().contains("Iconic"); }));

    wait(DesktopCall::onIncoming());

    EXPECT_TRUE(eventually([this] { return wmState().contains("Normal"); }));
    // With two windows, index 1 is the top one. value() gives an empty string while the list is
    // shorter, so the poll simply goes on.
    EXPECT_TRUE(eventually([this] { return stacking().value(1) == ours(); }))
        << "above the other program's window";
    EXPECT_TRUE(eventually([this] { return activeWindow() == ours(); })) << "and has the focus";
    // Raising pins the window on top for a moment. This and the flag below check that the pin was
    // removed both at the window manager and in Qt.
    EXPECT_FALSE(netWmState().contains("_NET_WM_STATE_ABOVE")) << "not pinned on top";
    EXPECT_FALSE(window.flags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(channel.callsOf(QStringLiteral("ringStart")).size(), 1u);

    // Still an ordinary window: another program's window can come over it again.
    cover.kill();
    // The process must have ended before start() can be used on the same QProcess again.
    cover.waitForFinished(5000);
    cover.start(QStringLiteral("xmessage"),
                {"-geometry", "1200x780+0+0", "-name", "cover", "Outra janela"});
    EXPECT_TRUE(eventually([this] {
        const QStringList ids = stacking();
        // The first id is the bottom of the stack, so the new cover lies over our window.
        return ids.size() == 2 && ids.first() == ours();
    }));
    wait(DesktopCall::stop());
}

TEST_F(DesktopCallOnX11, AWindowBehindAnotherComesToTheFront) {
    wait(DesktopCall::onIncoming());
    EXPECT_TRUE(eventually([this] { return stacking().value(1) == ours(); }));
    EXPECT_TRUE(eventually([this] { return activeWindow() == ours(); }));
    EXPECT_FALSE(netWmState().contains("_NET_WM_STATE_ABOVE"));
    wait(DesktopCall::stop());
}

} // namespace
} // namespace zadi::test
