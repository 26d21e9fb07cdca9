#pragma once
// The operating system's protected store for secrets (account passwords, the key that protects
// the device token), keyed by a text. Operations complete later, on the event loop.

#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace zadi::platform {

class CredentialStore {
public:
    virtual ~CredentialStore() = default;

    // The secret stored under `key`; absent when there is none or the store cannot be read.
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    // Stores `secret` under `key`; false when the store refused it.
    virtual QCoro::Task<bool> write(QString key, QString secret) = 0;
    // Removes the secret under `key`; true when it is gone (also when there was none).
    virtual QCoro::Task<bool> remove(QString key) = 0;
};

} // namespace zadi::platform
