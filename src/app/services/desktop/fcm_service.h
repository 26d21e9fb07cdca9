#pragma once
// Push messaging: the device's push token and the re-synchronisation action the telephony
// service installs. The desktop build never starts push messaging: the program stays running
// and receives calls over its own SIP connections, so the token stays absent.

#include <QString>
#include <QVariantMap>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace zadi::app {

// An incoming call announced by a push message.
struct IncomingCallPush {
    QString callId;
    QString caller;
    QString handle;
    bool operator==(const IncomingCallPush&) const = default;
};

class FcmService {
public:
    // Completes at once on the desktop: no push messaging, no background handler.
    static QCoro::Task<void> init();
    // The push token; always absent on the desktop.
    static std::optional<QString> pushToken();

    using ResyncAction = std::function<QCoro::Task<void>()>;
    // Installed by the telephony service when it is built: re-register every line's device.
    static void setResyncAction(ResyncAction action);
    static const ResyncAction& resyncAction();

    // Reads a push message's data: absent unless "type" is "incoming_call"; "callId", "caller"
    // and "handle" default to "push", "Chamada recebida" and "" when absent or null; any other
    // value that is not text throws std::invalid_argument.
    static std::optional<IncomingCallPush> readIncomingCall(const QVariantMap& data);
    // Announces an incoming call on the device; nothing to do on the desktop.
    static void announceIncomingCall(const IncomingCallPush& push);
};

// Entry point for data messages delivered in the background.
QCoro::Task<void> fcmBackgroundHandler(QVariantMap data);

} // namespace zadi::app
