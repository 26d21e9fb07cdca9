#pragma once
// Secrets in the system's secret store (the Secret Service on Linux, Credential Manager on
// Windows), under the service name "Quorvix Zadi". A secret the system store does not keep (none
// on the bus, no collection to keep it in, a locked collection whose prompt was dismissed) lives
// in process memory for the rest of the run: write() answers false, later reads of this run find
// it, nothing is ever written in the clear, and the next run does not have it. When the secret
// store does not answer at all, it is not asked again in this run.

#include "credential_store.h"
#include "memory_credential_store.h"

namespace zadi::platform {

class KeychainCredentialStore final : public CredentialStore {
public:
    explicit KeychainCredentialStore(QString service = QStringLiteral("Quorvix Zadi"));

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<bool> write(QString key, QString secret) override;
    QCoro::Task<bool> remove(QString key) override;

    // True once the secret store was found missing and every secret lives in memory only.
    bool inMemoryOnly() const { return backend_ == Backend::Memory; }

private:
    enum class Backend { Unknown, System, Memory };

    // Notes the outcome of a system store call; true when the store turned out to be missing.
    bool settle(int error);

    QString service_;
    Backend backend_ = Backend::Unknown;
    // The secrets of this run that the system store did not keep.
    MemoryCredentialStore memory_;
};

} // namespace zadi::platform
