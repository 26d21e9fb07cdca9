#include "account_setup.h"

#include "app/config/brand.h"
#include "app/services/central/gateway_service.h"
#include "app/services/central/onboarding_service.h"
#include "app/services/central/provisioning.h"
#include "app/services/telephony/sip_service.h"

#include <QPointer>

namespace zadi::app {

namespace {

const QString kInvalidConfig = QStringLiteral("Configuração inválida");
const QString kInvalidCentralConfig = QStringLiteral("Configuração inválida da central.");

QCoro::Task<void> resolve(QPointer<AccountSetup> self, QList<SipAccount>* pending, QString text) {
    const ProvisioningResult result = co_await OnboardingService::resolveConfig(text);
    if (!self)
        co_return;
    if (result.ok()) {
        *pending = result.accounts;
        emit self->pasteResolved(true, QString());
    } else {
        pending->clear();
        emit self->pasteResolved(false, result.error.value_or(kInvalidConfig));
    }
}

QCoro::Task<void> addAll(QPointer<AccountSetup> self, QList<SipAccount> accounts) {
    SipService* sip = SipService::instance();
    try {
        for (const SipAccount& account : accounts)
            co_await sip->addAccount(account);
    } catch (const std::exception& error) {
        if (self)
            emit self->addFailed(failureText(error));
        co_return;
    }
    if (!self)
        co_return;
    emit self->accountsAdded(int(accounts.size()),
                             accounts.size() == 1 ? accounts.first().label() : QString());
}

QCoro::Task<void> provision(QPointer<AccountSetup> self, QVariantMap form) {
    const auto field = [&form](const char* key) {
        return form.value(QString::fromLatin1(key)).toString();
    };
    QString failure;
    try {
        const QString name = field("name").trimmed();
        const QString text = co_await GatewayService::selfProvision(
            field("central").trimmed(), name, name, field("code").trimmed(), field("pbx").trimmed(),
            field("password"), AccountSetup::portOf(field("port")), field("user").trimmed());
        const ProvisioningResult result = parseProvisioning(text);
        if (!result.ok())
            throw GatewayError(result.error.value_or(kInvalidCentralConfig));
        if (!self)
            co_return;
        co_await SipService::instance()->addAccount(result.accounts.first());
    } catch (const std::exception& error) {
        failure = failureText(error);
    }
    if (self)
        emit self->provisioned(failure);
}

} // namespace

AccountSetup::AccountSetup(QObject* parent)
    : QObject(parent) {}

QString AccountSetup::centralHost() const {
    return Brand::centralHost();
}

int AccountSetup::portOf(const QString& text) {
    bool ok = false;
    const int port = text.trimmed().toInt(&ok, 10);
    return ok ? port : 5060;
}

void AccountSetup::resolvePasted(const QString& text) {
    resolve(this, &pending_, text);
}

void AccountSetup::addResolved() {
    addAll(this, std::exchange(pending_, {}));
}

void AccountSetup::selfProvision(const QVariantMap& form) {
    provision(this, form);
}

} // namespace zadi::app
