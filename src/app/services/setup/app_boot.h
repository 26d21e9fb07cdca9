#pragma once
// The root view's boot: attaches the remote configuration's handlers, starts loading the
// contacts, loads the stored accounts and settings and connects every account. QML reads its
// two flags as the singleton `AppBoot`: `booting` until the stored accounts have been looked
// at, then whether an account exists. Provisioning texts that later launches hand over join
// the accounts once the boot is done.

#include "app/models/sip_account.h"
#include "app/models/startup_instance.h"

#include <QList>
#include <QObject>

namespace zadi::app {

class ContactsService;
class SipService;

class AppBoot : public QObject, public StartupInstance<AppBoot> {
    Q_OBJECT
    Q_PROPERTY(bool booting READ booting NOTIFY changed)
    Q_PROPERTY(bool hasAccount READ hasAccount NOTIFY changed)
    Q_PROPERTY(bool remoteConfigAvailable READ remoteConfigAvailable CONSTANT)

public:
    // `imported`: accounts given at start, added once the stored ones are loaded.
    AppBoot(SipService& sip, ContactsService& contacts, bool remoteConfigAvailable,
            QList<SipAccount> imported = {}, QObject* parent = nullptr);

    bool booting() const { return booting_; }
    bool hasAccount() const { return hasAccount_; }
    bool remoteConfigAvailable() const { return remoteConfigAvailable_; }

    // Runs the boot once (later calls do nothing); the flags change once, when it ends.
    Q_INVOKABLE void boot();
    // Adds the accounts of a provisioning text (replacing those of the same user on the same
    // server) and starts their lines, after the boot; ends with provisioned.
    void provision(const QString& text);

signals:
    void changed();
    // `failure` is "" when the accounts were added: `count` of them, `label` the only one's.
    void provisioned(int count, const QString& label, const QString& failure);

private:
    SipService& sip_;
    ContactsService& contacts_;
    bool remoteConfigAvailable_;
    QList<SipAccount> imported_;
    // Provisioning texts handed over before the boot ended.
    QStringList waiting_;
    bool started_ = false;
    bool booting_ = true;
    bool hasAccount_ = false;
};

} // namespace zadi::app
