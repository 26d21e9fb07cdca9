#pragma once
// What the edit-account screen does with an account (QML `AccountEditor`, one per screen): asks
// the account's server for the PBX data it keeps, sends changed PBX data, and stores the display
// name. The password never reaches QML; an answer that arrives after the screen has gone is
// dropped with it.

#include <QObject>
#include <QString>
#include <QVariantMap>

namespace zadi::app {

class AccountEditor : public QObject {
    Q_OBJECT
    // The id of the account being edited.
    Q_PROPERTY(QString accountId MEMBER accountId_ NOTIFY accountIdChanged)

public:
    explicit AccountEditor(QObject* parent = nullptr);

    // Asks the account's server for its PBX data; ends with loaded.
    Q_INVOKABLE void load();
    // Sends the form ("name", "pbx", "user", "port", "password") to the server when `fullEdit`,
    // then stores the trimmed name as the display name; ends with saved.
    Q_INVOKABLE void save(const QVariantMap& form, bool fullEdit);

signals:
    void accountIdChanged();
    // `pbx` is empty when the server does not know the account or cannot be reached; otherwise
    // it holds texts: "sip_host", "sip_user", "sip_port" (5060 when the server gives none) and
    // "display_name".
    void loaded(const QVariantMap& pbx);
    // `failure` is "" once saved, else the message to show.
    void saved(const QString& failure);

private:
    QString accountId_;
};

} // namespace zadi::app
