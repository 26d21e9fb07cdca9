/*
 * Loads and saves the data behind an account's edit form. `load` and `save` find the account by
 * the editor's id, take a copy and start a coroutine that talks to the gateway and the SIP
 * service. The outcome comes back as the signal `loaded` or `saved`, also when the account no
 * longer exists. The coroutines hold the editor weakly, because it may be destroyed while they
 * wait.
 */
#include "account_editor.h"

#include "app/services/central/gateway_service.h"
#include "app/services/central/provisioning.h"
#include "app/services/setup/account_setup.h"
#include "app/services/telephony/sip_service.h"

#include <QPointer>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <optional>

namespace zadi::app {

namespace {

// Returns a copy, so a coroutine can go on using the account even if the service's list changes
// meanwhile.
std::optional<SipAccount> accountWithId(const QString& id) {
    SipService* service = SipService::instance();
    if (!service)
        return std::nullopt;
    for (const SipAccount& account : service->accounts())
        if (account.id == id)
            return account;
    return std::nullopt;
}

// The text of member `key`, or `missing` when the reply has none (or null).
QString textOf(const nlohmann::ordered_json& reply, const char* key, const QString& missing) {
    const auto found = reply.find(key);
    if (found == reply.end() || found->is_null())
        return missing;
    return jsonTextForm(*found);
}

QCoro::Task<void> fetch(QPointer<AccountEditor> self, SipAccount account) {
    const JsonReply reply =
        co_await GatewayService::myConfig(account.authUser, account.password, account.serverHost());
    // The form may have been closed during the request; without this check the signal would be
    // sent through a null pointer.
    if (!self)
        co_return;
    QVariantMap pbx;
    // An empty reply leaves the map empty, and `loaded` then carries no data. A reply without a
    // port shows 5060.
    if (reply)
        pbx = {
            {QStringLiteral("sip_host"), textOf(*reply, "sip_host", QString())},
            {QStringLiteral("sip_user"), textOf(*reply, "sip_user", QString())},
            {QStringLiteral("sip_port"), textOf(*reply, "sip_port", QStringLiteral("5060"))},
            {QStringLiteral("display_name"), textOf(*reply, "display_name", QString())},
        };
    // Texts longer than an account's own fields may be are no PBX data the form could show.
    const bool fits = std::all_of(pbx.cbegin(), pbx.cend(), [](const QVariant& text) {
        return text.toString().size() <= provisioning_limits::fieldLength;
    });
    emit self->loaded(fits ? pbx : QVariantMap());
}

// The parameters are taken by value so that they live in the coroutine after `save` has returned.
QCoro::Task<void> store(QPointer<AccountEditor> self, SipAccount account, QVariantMap form,
                        bool fullEdit) {
    const auto field = [&form](const char* key) {
        return form.value(QString::fromLatin1(key)).toString();
    };
    const QString name = field("name").trimmed();
    QString failure;
    try {
        // The gateway comes first: if it refuses, the exception skips `setDisplayName` and the
        // local name stays as it was. Without `fullEdit` only the local name changes.
        if (fullEdit)
            co_await GatewayService::selfUpdate(
                name, account.serverHost(), field("pbx").trimmed(), field("password"),
                AccountSetup::portOf(field("port")), field("user").trimmed(), account.password,
                account.authUser);
        if (SipService* service = SipService::instance())
            co_await service->setDisplayName(account.id, name);
    } catch (const std::exception& error) {
        failure = failureText(error);
    }
    // An empty text means success.
    if (self)
        emit self->saved(failure);
}

} // namespace

AccountEditor::AccountEditor(QObject* parent)
    : QObject(parent) {}

void AccountEditor::load() {
    const std::optional<SipAccount> account = accountWithId(accountId_);
    if (!account) {
        emit loaded({});
        return;
    }
    // The task is not kept: a QCoro task starts at once and runs on after its handle is dropped.
    fetch(this, *account);
}

void AccountEditor::save(const QVariantMap& form, bool fullEdit) {
    const std::optional<SipAccount> account = accountWithId(accountId_);
    if (!account) {
        emit saved(QStringLiteral("Esta conta não existe mais."));
        return;
    }
    store(this, *account, form, fullEdit);
}

} // namespace zadi::app
