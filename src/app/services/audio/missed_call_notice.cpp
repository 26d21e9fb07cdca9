/*
 * Shows a separate notification for each missed call and turns a click on its action into a
 * request to call the number back. Each announcement runs its own delivery coroutine, so several
 * can be waiting for the server at once; they share the cached markup capability and the list of
 * shown notifications. An id enters that list only after the server's reply, and leaves it when
 * the notification closes or when newer entries push it out.
 */
#include "app/services/audio/missed_call_notice.h"

#include "app/services/audio/incoming_call_notice.h"
#include "platform/debug_log.h"

#include <QCoro/QCoroDBus>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QPointer>
#include <QVariantMap>

#include <algorithm>

namespace zadi::app {

namespace {

const QString notificationPath = QStringLiteral("/org/freedesktop/Notifications");
const QString notificationInterface = QStringLiteral("org.freedesktop.Notifications");
const QString callBackAction = QStringLiteral("call-back");
// A day of missed calls is far fewer; older notifications no longer call back.
constexpr std::size_t kRemembered = 50;

void noticeFailed(const QString& reason) {
    platform::debugLog(QStringLiteral("notificação de chamada perdida falhou: ") + reason);
}

} // namespace

MissedCallNotice::MissedCallNotice(QDBusConnection bus, QString service, QObject* parent)
    : QObject(parent)
    , bus_(std::move(bus))
    , service_(std::move(service)) {
    if (!bus_.isConnected())
        return;
    bus_.connect(service_, notificationPath, notificationInterface, QStringLiteral("ActionInvoked"),
                 this, SLOT(onActionInvoked(uint, QString)));
    bus_.connect(service_, notificationPath, notificationInterface,
                 QStringLiteral("NotificationClosed"), this,
                 SLOT(onNotificationClosed(uint, uint)));
}

void MissedCallNotice::announce(const QString& authUser, const QString& name,
                                const QString& number) {
    QString body = noticeCaller(name, number);
    if (!authUser.isEmpty())
        body += QStringLiteral("\nPara: ") + authUser;
    deliver(QStringLiteral("Chamada perdida"), body, number);
}

QCoro::Task<void> MissedCallNotice::deliver(QString summary, QString body, QString number) {
    // Tested after each wait, before any member is touched, because the object may be gone by
    // then.
    QPointer<MissedCallNotice> self(this);
    if (!bus_.isConnected()) {
        noticeFailed(QStringLiteral("sem barramento de sessão do D-Bus"));
        co_return;
    }
    // Deliveries that overlap before the first answer each ask for themselves. After an error the
    // value stays empty and the next announcement asks again.
    if (!bodyMarkup_) {
        const QDBusMessage reply = co_await bus_.asyncCall(QDBusMessage::createMethodCall(
            service_, notificationPath, notificationInterface, QStringLiteral("GetCapabilities")));
        if (!self)
            co_return;
        if (reply.type() == QDBusMessage::ErrorMessage) {
            noticeFailed(reply.errorMessage());
            co_return;
        }
        bodyMarkup_ =
            reply.arguments().value(0).toStringList().contains(QStringLiteral("body-markup"));
    }
    QDBusMessage notify = QDBusMessage::createMethodCall(
        service_, notificationPath, notificationInterface, QStringLiteral("Notify"));
    const QVariantMap hints{
        {QStringLiteral("urgency"), QVariant::fromValue<uchar>(1)},
        {QStringLiteral("category"), QStringLiteral("call.unanswered")},
        {QStringLiteral("desktop-entry"), QStringLiteral("com.quorvix.Zadi")},
    };
    // The list alternates between an action's key and its label. Without a number there is nothing
    // to call, so no button is offered.
    const QStringList actions = number.isEmpty()
                                    ? QStringList{}
                                    : QStringList{callBackAction, QStringLiteral("Ligar de volta")};
    // The id to replace is always 0, so earlier notifications stay. It must be a `uint`, since a
    // plain 0 would be sent as a signed integer and not fit Notify's signature. The -1 leaves the
    // display time to the server.
    notify << QStringLiteral("Quorvix Zadi") << uint(0) << QStringLiteral("call-missed") << summary
           << (*bodyMarkup_ ? body.toHtmlEscaped() : body) << actions << hints << -1;
    const QDBusMessage reply = co_await bus_.asyncCall(notify);
    if (!self)
        co_return;
    // Counted before the error check so that refusals count too. Deliveries that ended earlier,
    // for lack of a bus or of capabilities, are not counted.
    ++answered_;
    if (reply.type() == QDBusMessage::ErrorMessage) {
        noticeFailed(reply.errorMessage());
        co_return;
    }
    const uint id = reply.arguments().value(0).toUInt();
    if (id == 0 || number.isEmpty())
        co_return;
    // Only entries with a number get here, so `callableCount` leaves out calls from unknown
    // numbers. With 50 remembered, the 51st pushes out the oldest.
    shown_.emplace_back(id, number);
    if (shown_.size() > kRemembered)
        shown_.pop_front();
}

void MissedCallNotice::onActionInvoked(uint id, const QString& action) {
    if (action != callBackAction)
        return;
    // An id that is not found belongs to a foreign or a forgotten notification and is ignored. The
    // entry is not removed here but when the server reports the closing.
    const auto found = std::find_if(shown_.begin(), shown_.end(),
                                    [id](const auto& entry) { return entry.first == id; });
    if (found != shown_.end())
        emit callBackRequested(found->second);
}

void MissedCallNotice::onNotificationClosed(uint id, uint) {
    std::erase_if(shown_, [id](const auto& entry) { return entry.first == id; });
}

} // namespace zadi::app
