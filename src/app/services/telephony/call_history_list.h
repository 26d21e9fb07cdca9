#pragma once
// The history tab's list (QML `CallHistoryList`): the recorded calls of the telephony service,
// newest first, kept up to date row by row: a new call is one row more at the top.

#include "app/models/keyed_list_model.h"

#include <QPointer>

Q_MOC_INCLUDE("app/services/telephony/sip_service.h")

namespace zadi::app {

class SipService;

// The base is named in full: QML's tooling finds a base class of another library by its full name
// only.
class CallHistoryList : public zadi::app::KeyedListModel {
    Q_OBJECT
    // The service to follow; the screen sets the singleton `SipService`.
    Q_PROPERTY(zadi::app::SipService* service READ service WRITE setService NOTIFY serviceChanged)

public:
    explicit CallHistoryList(QObject* parent = nullptr);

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
