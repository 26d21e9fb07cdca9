#pragma once
// What reading a provisioning text gives: the accounts found, in the order of the text, or the
// message to show the user.

#include "sip_account.h"

#include <QList>
#include <QString>

#include <optional>

namespace zadi::app {

struct ProvisioningResult {
    QList<SipAccount> accounts{};
    std::optional<QString> error{};

    static ProvisioningResult success(QList<SipAccount> found) { return {std::move(found), {}}; }
    static ProvisioningResult failure(QString message) { return {{}, std::move(message)}; }

    // True exactly when there is no error message and at least one account.
    bool ok() const { return !error && !accounts.isEmpty(); }
};

} // namespace zadi::app
