/*
 * Mirrors the service's call history as keyed rows, rebuilding the whole list whenever the service
 * reports a change or is itself replaced.
 */
#include "app/services/call_history_list.h"

#include "app/services/sip_service/sip_service.h"

#include <QDateTime>

namespace zadi::app {

CallHistoryList::CallHistoryList(QObject* parent)
    : KeyedListModel(parent) {}

void CallHistoryList::setService(SipService* service) {
    if (service_ == service)
        return;
    // Without this the previous service would go on triggering refreshes.
    if (service_)
        disconnect(service_, nullptr, this, nullptr);
    service_ = service;
    if (service_)
        connect(service_, &SipService::historyChanged, this, &CallHistoryList::refresh);
    // Fills the list before `serviceChanged` is emitted; a null service empties it.
    refresh();
    emit serviceChanged();
}

void CallHistoryList::refresh() {
    QList<Row> rows;
    if (service_) {
        // A recorded call never changes: when it began, with whom and how tell it apart.
        for (const QVariant& value : service_->historyList()) {
            // The key joins start time in milliseconds, direction and number, as in "1000|in|200",
            // so two calls sharing all three would share a key.
            const QVariantMap entry = value.toMap();
            const QString key =
                QString::number(
                    entry.value(QStringLiteral("time")).toDateTime().toMSecsSinceEpoch()) +
                QLatin1Char('|') + entry.value(QStringLiteral("direction")).toString() +
                QLatin1Char('|') + entry.value(QStringLiteral("number")).toString();
            rows.push_back({key, entry});
        }
    }
    apply(std::move(rows));
}

} // namespace zadi::app
