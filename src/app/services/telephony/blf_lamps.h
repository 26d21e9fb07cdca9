#pragma once
// The busy-lamp panel's list model: one row per monitored extension of the telephony service,
// in its order, with the lamp's state, peer and busy-since time. It follows the service's
// change notifications and announces only the rows whose lamp changed, so a panel of hundreds
// of lamps keeps its delegates when one lamp moves.

#include <QAbstractListModel>
#include <QList>
#include <QPointer>
#include <QString>

Q_MOC_INCLUDE("app/services/telephony/sip_service.h")

namespace zadi::app {

class SipService;

class BlfLamps : public QAbstractListModel {
    Q_OBJECT
    // The service to follow; the panel sets the singleton `SipService`.
    Q_PROPERTY(zadi::app::SipService* service READ service WRITE setService NOTIFY serviceChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role { ExtRole = Qt::UserRole + 1, StateRole, PeerRole, SinceRole };

    explicit BlfLamps(QObject* parent = nullptr);

    SipService* service() const { return service_; }
    void setService(SipService* service);
    int count() const { return int(lamps_.size()); }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void serviceChanged();
    void countChanged();

private:
    struct Lamp {
        QString ext;
        QString state;
        QString peer;
        // Milliseconds since 1970 at which the extension became busy; 0 when not busy.
        double since = 0;
        bool operator==(const Lamp&) const = default;
    };
    Lamp read(const QString& ext) const;
    void refresh();

    QPointer<SipService> service_;
    QList<Lamp> lamps_;
};

} // namespace zadi::app
