/*
 * Reads call announcements out of push data and keeps the process-wide resync action, while
 * starting and announcing do nothing here. fcmBackgroundHandler() shows the path: init(), then
 * readIncomingCall(), then the announcement if there was a call.
 */
#include "fcm_service.h"

#include <stdexcept>

namespace zadi::app {

namespace {

FcmService::ResyncAction& storedResyncAction() {
    static FcmService::ResyncAction action;
    return action;
}

QString textOr(const QVariantMap& data, const QString& key, const QString& fallback) {
    const auto value = data.constFind(key);
    if (value == data.constEnd() || value->isNull())
        return fallback;
    // Nothing is converted: a "callId" holding the number 7 throws, although QVariant could turn
    // it into "7".
    if (value->typeId() != QMetaType::QString)
        throw std::invalid_argument("\"" + key.toStdString() + "\" não é texto");
    return value->toString();
}

} // namespace

QCoro::Task<void> FcmService::init() {
    co_return;
}

std::optional<QString> FcmService::pushToken() {
    return std::nullopt;
}

void FcmService::setResyncAction(ResyncAction action) {
    storedResyncAction() = std::move(action);
}

const FcmService::ResyncAction& FcmService::resyncAction() {
    return storedResyncAction();
}

std::optional<IncomingCallPush> FcmService::readIncomingCall(const QVariantMap& data) {
    const QVariant type = data.value(QStringLiteral("type"));
    // The type is checked without textOr(), so a "type" that is not text means another kind of
    // message and does not throw.
    if (type.typeId() != QMetaType::QString || type.toString() != QLatin1String("incoming_call"))
        return std::nullopt;
    return IncomingCallPush{
        textOr(data, QStringLiteral("callId"), QStringLiteral("push")),
        textOr(data, QStringLiteral("caller"), QStringLiteral("Chamada recebida")),
        textOr(data, QStringLiteral("handle"), QString())};
}

void FcmService::announceIncomingCall(const IncomingCallPush&) {}

QCoro::Task<void> fcmBackgroundHandler(QVariantMap data) {
    co_await FcmService::init();
    // An exception from a malformed field leaves through the task and reaches whoever awaits it.
    if (const auto push = FcmService::readIncomingCall(data))
        FcmService::announceIncomingCall(*push);
}

} // namespace zadi::app
