#pragma once
// Secrets in the system's secret store (the Secret Service on Linux, Credential Manager on
// Windows), under the service name "Quorvix Zadi". When the secret store does not answer at all,
// the store falls back to process memory for the rest of the run: secrets then work for this
// session, nothing is ever written in the clear, and the user is asked again at the next start.

#include "credential_store.h"
#include "memory_credential_store.h"

namespace zadi::platform {

class KeychainCredentialStore final : public CredentialStore {
public:
    explicit KeychainCredentialStore(QString service = QStringLiteral("Quorvix Zadi"));

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<bool> write(QString key, QString secret) override;
    QCoro::Task<bool> remove(QString key) override;

    // True once the secret store was found missing and secrets live in memory only.
    bool inMemoryOnly() const { return backend_ == Backend::Memory; }

private:
    enum class Backend { Unknown, System, Memory };

    // Notes the outcome of a system store call; true when the store turned out to be missing.
    bool settle(int error);

    QString service_;
    Backend backend_ = Backend::Unknown;
    MemoryCredentialStore memory_;
};

} // namespace zadi::platform
