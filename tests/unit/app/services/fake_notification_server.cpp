/*
 * Plays the desktop's notification service over a real session bus, so the client under test goes
 * through genuine D-Bus calls and signals. Bus calls arrive at the public slots, which record them
 * and answer at once or, when replies are held, keep the call message until releaseReplies. Tests
 * send the user's side through the signal helpers, using ids from the recorded notices. The object
 * must exist before the client calls it, and its destructor gives the bus name back for the next
 * test.
 */
#include "fake_notification_server.h"

#include <stdexcept>

namespace zadi::test {

namespace {
// A named connection is separate from the process's default one, so client and server meet on the
// bus as two participants.
const QString connectionName = QStringLiteral("zadi-test-notification-server");
const QString path = QStringLiteral("/org/freedesktop/Notifications");
const QString interface = QStringLiteral("org.freedesktop.Notifications");
} // namespace

FakeNotificationServer::FakeNotificationServer()
    : bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName)) {
    if (!bus_.isConnected())
        throw std::runtime_error("no session bus: run the tests inside dbus-run-session");
    if (!bus_.registerObject(path, this, QDBusConnection::ExportAllSlots) ||
        !bus_.registerService(interface))
        throw std::runtime_error("cannot take org.freedesktop.Notifications");
}

FakeNotificationServer::~FakeNotificationServer() {
    bus_.unregisterService(interface);
    bus_.unregisterObject(path);
    QDBusConnection::disconnectFromBus(connectionName);
}

uint FakeNotificationServer::Notify(const QString& appName, uint replacesId, const QString& icon,
                                    const QString& summary, const QString& body,
                                    const QStringList& actions, const QVariantMap& hints,
                                    int timeout) {
    // A replacement keeps the id it replaces; a new notice takes the next number, 41 for the
    // first.
    const uint id = replacesId != 0 ? replacesId : nextId_++;
    notices.push_back({appName, replacesId, icon, summary, body, actions, hints, timeout, id});
    if (holdReplies) {
        // Tells QtDBus not to send the return value. The stored message is what the later reply is
        // built from, with the same id.
        setDelayedReply(true);
        held_.emplace_back(message(), id);
    }
    return id;
}

void FakeNotificationServer::CloseNotification(uint id) {
    closed.push_back(id);
    // Reason 3 means closed by a call to this method, whereas closedByUser sends 2, dismissed by
    // the user.
    emitSignal(QStringLiteral("NotificationClosed"), {id, 3u});
}

QStringList FakeNotificationServer::GetCapabilities() {
    return capabilities;
}

void FakeNotificationServer::invokeAction(uint id, const QString& action) {
    emitSignal(QStringLiteral("ActionInvoked"), {id, action});
}

void FakeNotificationServer::closedByUser(uint id) {
    emitSignal(QStringLiteral("NotificationClosed"), {id, 2u});
}

void FakeNotificationServer::releaseReplies() {
    // The list is emptied before sending, so each held call is answered once even if replies are
    // released again.
    for (const auto& [call, id] : std::exchange(held_, {}))
        bus_.send(call.createReply(QVariant(id)));
}

void FakeNotificationServer::emitSignal(const QString& name, const QVariantList& arguments) {
    QDBusMessage signal = QDBusMessage::createSignal(path, interface, name);
    signal.setArguments(arguments);
    bus_.send(signal);
}

} // namespace zadi::test
