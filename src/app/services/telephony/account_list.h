#pragma once
// The account screen's list (QML `AccountList`): the telephony service's accounts in their
// order, each with its registration, whether it is the active one and whether it waits for its
// password, kept up to date row by row: a line that registers changes its row only.

#include "app/models/keyed_list_model.h"

#include <QPointer>

Q_MOC_INCLUDE("app/services/telephony/sip_service.h")

namespace zadi::app {

class SipService;

// The base is named in full: QML's tooling finds a base class of another library by its full name
// only.
class AccountList : public zadi::app::KeyedListModel {
    Q_OBJECT
    // The service to follow; the screen sets the singleton `SipService`.
    Q_PROPERTY(zadi::app::SipService* service READ service WRITE setService NOTIFY serviceChanged)

public:
    explicit AccountList(QObject* parent = nullptr);

    SipService* service() const { return service_; }
    void setService(SipService* service);

signals:
    void serviceChanged();

protected:
    QList<Row> currentRows() const override;

private:
    QPointer<SipService> service_;
};

} // namespace zadi::app
