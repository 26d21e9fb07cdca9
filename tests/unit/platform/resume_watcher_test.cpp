// Waking from suspend: logind's PrepareForSleep(false) on the system bus means the program is
// back in use; going to sleep does not, and nobody but logind is believed.

#include "platform/resume_watcher.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <functional>

namespace zadi::platform {
namespace {

// Runs the event loop for `ms` milliseconds, or until `done` holds.
void settle(
    int ms = 300, const std::function<bool()>& done = [] { return false; }) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (elapsed.elapsed() < ms && !done())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

void announce(QDBusConnection& bus, bool sleeping) {
    QDBusMessage signal = QDBusMessage::createSignal(
        QStringLiteral("/org/freedesktop/login1"), QStringLiteral("org.freedesktop.login1.Manager"),
        QStringLiteral("PrepareForSleep"));
    signal << sleeping;
    ASSERT_TRUE(bus.send(signal));
}

TEST(ResumeWatcher, WakingFromSuspendIsAResumeAndOnlyLogindIsBelieved) {
    const QByteArray session = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    if (session.isEmpty())
        GTEST_SKIP() << "no session bus to stand in for the system bus";
    // The test's private session bus plays the system bus, with a stand-in for logind on it.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", session);
    QDBusConnection impostor =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, "impostor");
    QDBusConnection logind = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "logind");
    ASSERT_TRUE(logind.registerService(QStringLiteral("org.freedesktop.login1")));

    ResumeWatcher watcher;
    int resumed = 0;
    QObject::connect(&watcher, &ResumeWatcher::resumed, [&] { ++resumed; });
    settle();
    announce(logind, true);
    settle();
    EXPECT_EQ(resumed, 0) << "going to sleep is no resume";
    announce(impostor, false);
    settle();
    EXPECT_EQ(resumed, 0) << "only logind's own signal counts";
    announce(logind, false);
    settle(10000, [&] { return resumed > 0; });
    settle();
    EXPECT_EQ(resumed, 1);
}

} // namespace
} // namespace zadi::platform
