#pragma once
// A D-Bus session daemon of one test process's own, for tests that take well-known names (a
// notification server, logind): parallel test processes would otherwise meet on the shared
// session bus and answer each other's calls. Start it before the first QDBusConnection use.
//
// Usage (in a test main, after the QCoreApplication):
//   zadi::test::PrivateSessionBus bus;   // sets DBUS_SESSION_BUS_ADDRESS for this process
// Needs the Debian package dbus-daemon.

#include <QProcess>

namespace zadi::test {

class PrivateSessionBus {
public:
    // Throws std::runtime_error when the daemon does not start or name its address.
    PrivateSessionBus();
    ~PrivateSessionBus();
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

private:
    QProcess daemon_;
};

} // namespace zadi::test
