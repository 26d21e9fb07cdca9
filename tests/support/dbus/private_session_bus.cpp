/*
 * Runs dbus-daemon as a child process for the life of the object and points
 * DBUS_SESSION_BUS_ADDRESS at the address it prints. The destructor kills the daemon but leaves
 * the variable set.
 */
#include "private_session_bus.h"

#include <stdexcept>

namespace zadi::test {

PrivateSessionBus::PrivateSessionBus() {
    daemon_.setProgram(QStringLiteral("dbus-daemon"));
    daemon_.setArguments({QStringLiteral("--session"), QStringLiteral("--nofork"),
                          QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")});
    daemon_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    daemon_.start();
    if (!daemon_.waitForStarted())
        throw std::runtime_error("dbus-daemon did not start: install the package dbus-daemon");
    // The address may arrive in pieces, so this waits for a whole line; 30 seconds without output,
    // or an early exit, fails.
    while (!daemon_.canReadLine()) {
        if (!daemon_.waitForReadyRead(30000))
            throw std::runtime_error("dbus-daemon named no address");
    }
    const QByteArray address = daemon_.readLine().trimmed();
    if (address.isEmpty())
        throw std::runtime_error("dbus-daemon named an empty address");
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);
}

PrivateSessionBus::~PrivateSessionBus() {
    daemon_.kill();
    daemon_.waitForFinished();
}

} // namespace zadi::test
