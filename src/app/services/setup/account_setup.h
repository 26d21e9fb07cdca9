#pragma once
// What the sign-in and onboarding screens do with the telephony service: a pasted configuration
// resolved and its accounts added, and self-provisioning through the central server. One object
// per screen (QML `AccountSetup`): the accounts of a resolved paste wait in it, never in QML, and
// an answer that arrives after its screen has gone is dropped with it.

#include "app/models/sip_account.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>

namespace zadi::app {

class AccountSetup : public QObject {
    Q_OBJECT
    // The build's central server host ("" for none): the onboarding form's initial server.
    Q_PROPERTY(QString centralHost READ centralHost CONSTANT)

public:
    explicit AccountSetup(QObject* parent = nullptr);

    QString centralHost() const;

    // Classifies and reads a pasted configuration, asking the central server about its servers;
    // ends with pasteResolved. The accounts found wait here for addResolved().
    Q_INVOKABLE void resolvePasted(const QString& text);
    // Adds the accounts of the last resolved paste in order, each waited for; ends with
    // accountsAdded.
    Q_INVOKABLE void addResolved();
    // Creates an account on the central server from the onboarding form ("name", "pbx", "user",
    // "port", "password", "central", "code") and adds it; ends with provisioned.
    Q_INVOKABLE void selfProvision(const QVariantMap& form);

    // The port as the form sends it: the trimmed text as a decimal integer, else 5060.
    static int portOf(const QString& text);

signals:
    // `message` is what to show when `ok` is false.
    void pasteResolved(bool ok, const QString& message);
    // `label` is the label of the only account when `count` is 1.
    void accountsAdded(int count, const QString& label);
    // Adding the accounts of a paste failed (the account store refused them).
    void addFailed(const QString& message);
    // `failure` is "" once the account was added, else the message to show.
    void provisioned(const QString& failure);

private:
    QList<SipAccount> pending_;
};

} // namespace zadi::app
