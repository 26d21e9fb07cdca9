// Fuzzes the provisioning text reader with what a QR code, a file or the central server could
// hold: it never throws, fails only with one of its messages, and every account it gives has a
// user, a domain and a WebSocket URL within the limits, at most 32 of them.
#include "app/services/central/provisioning.h"

#include <QSet>

#include <cstdint>
#include <cstdlib>

using namespace zadi::app;

namespace {

void require(bool condition) {
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const ProvisioningResult result = parseProvisioning(text);
    require(result.ok() == !result.error.has_value());
    if (!result.ok()) {
        static const QSet<QString> messages{
            provisioning_text::empty,        provisioning_text::invalidJson,
            provisioning_text::tokenQr,      provisioning_text::unknownFormat,
            provisioning_text::noAccount,    provisioning_text::tooManyAccounts,
            provisioning_text::fieldTooLong, provisioning_text::tooLarge,
            provisioning_text::badIceServer};
        require(result.accounts.isEmpty() && messages.contains(*result.error));
        return 0;
    }
    require(!result.accounts.isEmpty() && result.accounts.size() <= provisioning_limits::accounts);
    QSet<QString> ids;
    for (const SipAccount& account : result.accounts) {
        require(!account.authUser.isEmpty() && !account.domain.isEmpty() &&
                !account.wsUrl.isEmpty() && !account.remote);
        require(account.wsUrl.size() <= provisioning_limits::urlLength + 13);
        for (const QString* field : {&account.authUser, &account.password, &account.displayName,
                                     &account.extension, &account.pbxHost})
            require(field->size() <= provisioning_limits::fieldLength);
        require(account.extension != account.authUser);
        require(account.id.endsWith(QLatin1Char('_') + account.authUser));
        ids.insert(account.id);
    }
    require(ids.size() == result.accounts.size());
    return 0;
}
