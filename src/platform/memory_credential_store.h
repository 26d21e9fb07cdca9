#pragma once
// Secrets kept in process memory only: the test double, and the store of last resort when the
// system's secret store does not answer. `failWrites` makes writes and removals refuse.

#include "credential_store.h"

#include <map>

namespace zadi::platform {

class MemoryCredentialStore final : public CredentialStore {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<bool> write(QString key, QString secret) override;
    QCoro::Task<bool> remove(QString key) override;

    std::map<QString, QString> secrets;
    bool failWrites = false;
};

} // namespace zadi::platform
