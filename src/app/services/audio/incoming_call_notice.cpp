/*
 * Keeps at most one incoming-call notification per object on screen, by asynchronous D-Bus calls.
 * Announcing stores the newest content and starts the delivery coroutine unless one is already
 * running, whose loop then picks the content up. Withdrawing drops the wish, and closes the
 * notification at once or leaves that to the running delivery. Signals from the server come back
 * through two slots, which compare the id with the one remembered from the last Notify reply.
 */
#include "incoming_call_notice.h"

#include "platform/debug_log.h"

#include <QCoro/QCoroDBus>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QPointer>
#include <QVariantMap>

namespace zadi::app {

namespace {

const QString notificationPath = QStringLiteral("/org/freedesktop/Notifications");
const QString notificationInterface = QStringLiteral("org.freedesktop.Notifications");
const QString answerAction = QStringLiteral("answer");
const QString declineAction = QStringLiteral("decline");

void noticeFailed(const QString& reason) {
    platform::debugLog(QStringLiteral("notificação de chamada falhou: ") + reason);
}

} // namespace

// With a number, "Ana" and "100" give "Ana (100)", while an empty name or one equal to the number
// gives just "100".
QString noticeCaller(const QString& name, const QString& number) {
    if (number.isEmpty())
        return name.isEmpty() ? QStringLiteral("Número desconhecido") : name;
    if (name.isEmpty() || name == number)
        return number;
    return name + QStringLiteral(" (") + number + QLatin1Char(')');
}

IncomingCallNotice::IncomingCallNotice(QDBusConnection bus, QString service, QObject* parent)
    : QObject(parent)
    , bus_(std::move(bus))
    , service_(std::move(service)) {
    if (!bus_.isConnected())
        return;
    // The slots are named as text, so their argument types must match the D-Bus signal's; a
    // mismatch shows up only at run time, as a failed connect.
    bus_.connect(service_, notificationPath, notificationInterface, QStringLiteral("ActionInvoked"),
                 this, SLOT(onActionInvoked(uint, QString)));
    bus_.connect(service_, notificationPath, notificationInterface,
                 QStringLiteral("NotificationClosed"), this,
                 SLOT(onNotificationClosed(uint, uint)));
}

IncomingCallNotice::~IncomingCallNotice() {
    if (id_ != 0)
        close(id_);
}

void IncomingCallNotice::announce(const QString& authUser, const QString& name,
                                  const QString& number) {
    QString body = noticeCaller(name, number);
    if (!authUser.isEmpty())
        body += QStringLiteral("\nPara: ") + authUser;
    // Overwrites content still waiting: of several announcements made during one server call, only
    // the last is sent.
    pending_ = Content{QStringLiteral("Chamada recebida"), body};
    wanted_ = true;
    // The returned task is not awaited; the coroutine runs on by itself, and `sending_` keeps a
    // second one from starting beside it.
    if (!sending_)
        deliver();
}

void IncomingCallNotice::withdraw() {
    // Clearing both also ends a running delivery's loop, which checks them after each reply.
    wanted_ = false;
    pending_.reset();
    // A Notify under way closes its notification itself once the server has answered.
    if (!sending_ && id_ != 0) {
        close(id_);
        id_ = 0;
    }
}

QCoro::Task<void> IncomingCallNotice::deliver() {
    // The object may be destroyed during a wait. Its members may be touched again only after this
    // pointer has been found non-null.
    QPointer<IncomingCallNotice> self(this);
    sending_ = true;
    if (!bus_.isConnected()) {
        noticeFailed(QStringLiteral("sem barramento de sessão do D-Bus"));
        pending_.reset();
    }
    // The server is asked once and its answer kept. A failed query leaves `bodyMarkup_` empty, so
    // the next announcement asks again; dropping `pending_` then keeps the loop below from reading
    // the missing value.
    if (pending_ && !bodyMarkup_) {
        const QDBusPendingCall call = bus_.asyncCall(QDBusMessage::createMethodCall(
            service_, notificationPath, notificationInterface, QStringLiteral("GetCapabilities")));
        const QDBusMessage reply = co_await call;
        if (!self)
            co_return;
        if (reply.type() == QDBusMessage::ErrorMessage) {
            noticeFailed(reply.errorMessage());
            pending_.reset();
        } else {
            bodyMarkup_ =
                reply.arguments().value(0).toStringList().contains(QStringLiteral("body-markup"));
        }
    }
    while (wanted_ && pending_) {
        // Emptied before the wait, so that content found here afterwards is a newer announcement
        // and brings another round.
        const Content content = *std::exchange(pending_, std::nullopt);
        QDBusMessage notify = QDBusMessage::createMethodCall(
            service_, notificationPath, notificationInterface, QStringLiteral("Notify"));
        const QVariantMap hints{
            // Critical: stays on screen until the call is taken or ends.
            {QStringLiteral("urgency"), QVariant::fromValue<uchar>(2)},
            {QStringLiteral("desktop-entry"), QStringLiteral("com.quorvix.Zadi")},
            // The program rings on its own device.
            {QStringLiteral("suppress-sound"), true},
        };
        // Passing `id_` replaces the notification on screen, and 0 asks for a new one. The final 0
        // means that it does not expire by itself.
        notify << QStringLiteral("Quorvix Zadi") << id_ << QStringLiteral("call-start")
               << content.summary << (*bodyMarkup_ ? content.body.toHtmlEscaped() : content.body)
               << QStringList{answerAction, QStringLiteral("Atender"), declineAction,
                              QStringLiteral("Recusar")}
               << hints << 0;
        const QDBusPendingCall call = bus_.asyncCall(notify);
        const QDBusMessage reply = co_await call;
        if (!self)
            co_return;
        if (reply.type() == QDBusMessage::ErrorMessage) {
            noticeFailed(reply.errorMessage());
            break;
        }
        id_ = reply.arguments().value(0).toUInt();
    }
    sending_ = false;
    // Does the closing that `withdraw` left undone while a call was under way, when the id was not
    // yet known or could still change.
    if (!wanted_ && id_ != 0) {
        close(id_);
        id_ = 0;
    }
}

void IncomingCallNotice::close(uint id) {
    // The reply is not awaited, so the destructor can use this too.
    bus_.asyncCall(QDBusMessage::createMethodCall(service_, notificationPath, notificationInterface,
                                                  QStringLiteral("CloseNotification"))
                   << id);
}

void IncomingCallNotice::onActionInvoked(uint id, const QString& action) {
    // The signal may concern another notification. `wanted_` is checked as well because after a
    // withdrawal during a delivery `id_` stays set until the server has answered.
    if (id == 0 || id != id_ || !wanted_)
        return;
    if (action == answerAction)
        emit answerRequested();
    else if (action == declineAction)
        emit declineRequested();
}

void IncomingCallNotice::onNotificationClosed(uint id, uint) {
    // Forgetting the id makes the next Notify open a new notification and spares `withdraw` a
    // close. `wanted_` stays as it is: closing the notification does not end the call.
    if (id != 0 && id == id_)
        id_ = 0;
}

} // namespace zadi::app
