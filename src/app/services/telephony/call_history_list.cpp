/*
 * Turns the service's recorded calls into keyed rows, in the order the service lists them, for the
 * base model to compare and show; without a service the list is empty.
 */
#include "app/services/telephony/call_history_list.h"

#include "app/services/telephony/sip_service.h"

#include <QDateTime>

namespace zadi::app {

CallHistoryList::CallHistoryList(QObject* parent)
    : KeyedListModel(parent) {}

void CallHistoryList::setService(SipService* service) {
    if (follow(service_, service, &SipService::historyChanged))
        emit serviceChanged();
}

QList<KeyedListModel::Row> CallHistoryList::currentRows() const {
    QList<Row> rows;
    if (!service_)
        return rows;
    // A recorded call never changes: when it began, with whom and how tell it apart.
    for (const QVariant& value : service_->historyList()) {
        const QVariantMap entry = value.toMap();
        // The time goes in as milliseconds: an incoming call from 203 one second after the epoch
        // has the key "1000|incoming|203".
        const QString key =
            QString::number(entry.value(QStringLiteral("time")).toDateTime().toMSecsSinceEpoch()) +
            QLatin1Char('|') + entry.value(QStringLiteral("direction")).toString() +
            QLatin1Char('|') + entry.value(QStringLiteral("number")).toString();
        rows.push_back({key, entry});
    }
    return rows;
}

} // namespace zadi::app
