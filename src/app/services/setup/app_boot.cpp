#include "app/services/setup/app_boot.h"

#include "app/services/central/gateway_service.h"
#include "app/services/central/provisioning.h"
#include "app/services/contacts/contacts_service.h"
#include "app/services/telephony/sip_service.h"

#include <QPointer>

namespace zadi::app {

namespace {

QCoro::Task<void> run(QPointer<AppBoot> boot, SipService& sip, ContactsService& contacts,
                      QList<SipAccount> imported, std::function<void(bool)> done) {
    sip.attachRemoteConfig();
    contacts.load();
    co_await sip.loadSavedAccount();
    if (!imported.isEmpty())
        co_await sip.importAccounts(imported);
    const bool hasAccount = sip.activeAccount().has_value();
    if (hasAccount)
        sip.startAll();
    if (boot)
        done(hasAccount);
}

QCoro::Task<void> provisionLater(QPointer<AppBoot> boot, SipService& sip, QString text) {
    const ProvisioningResult result = parseProvisioning(text);
    QString failure = result.ok() ? QString() : result.error.value_or(provisioning_text::noAccount);
    if (failure.isEmpty()) {
        try {
            co_await sip.importAccounts(result.accounts, true);
        } catch (const std::exception& error) {
            failure = failureText(error);
        }
    }
    if (boot)
        emit boot->provisioned(
            int(result.accounts.size()),
            result.accounts.size() == 1 ? result.accounts.first().label() : QString(), failure);
}

} // namespace

AppBoot::AppBoot(SipService& sip, ContactsService& contacts, bool remoteConfigAvailable,
                 QList<SipAccount> imported, QObject* parent)
    : QObject(parent)
    , sip_(sip)
    , contacts_(contacts)
    , remoteConfigAvailable_(remoteConfigAvailable)
    , imported_(std::move(imported)) {}

void AppBoot::boot() {
    if (started_)
        return;
    started_ = true;
    run(this, sip_, contacts_, std::exchange(imported_, {}), [this](bool hasAccount) {
        hasAccount_ = hasAccount;
        booting_ = false;
        emit changed();
        for (const QString& text : std::exchange(waiting_, {}))
            provisionLater(this, sip_, text);
    });
}

void AppBoot::provision(const QString& text) {
    if (booting_)
        waiting_.append(text);
    else
        provisionLater(this, sip_, text);
}

} // namespace zadi::app
