#include "app/services/telephony/account_list.h"

#include "app/services/telephony/sip_service.h"

namespace zadi::app {

AccountList::AccountList(QObject* parent)
    : KeyedListModel(parent) {}

void AccountList::setService(SipService* service) {
    if (follow(service_, service, &SipService::accountsChanged))
        emit serviceChanged();
}

QList<KeyedListModel::Row> AccountList::currentRows() const {
    QList<Row> rows;
    if (!service_)
        return rows;
    for (const QVariant& value : service_->accountList()) {
        QVariantMap entry = value.toMap();
        rows.push_back({entry.value(QStringLiteral("id")).toString(), std::move(entry)});
    }
    return rows;
}

} // namespace zadi::app
