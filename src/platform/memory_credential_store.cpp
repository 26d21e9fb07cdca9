#include "memory_credential_store.h"

namespace zadi::platform {

QCoro::Task<std::optional<QString>> MemoryCredentialStore::read(QString key) {
    const auto it = secrets.find(key);
    if (it == secrets.end())
        co_return std::nullopt;
    // A copy: QCoro moves from an lvalue given to co_return, which would empty the map entry.
    co_return std::optional<QString>(it->second);
}

QCoro::Task<bool> MemoryCredentialStore::write(QString key, QString secret) {
    if (failWrites)
        co_return false;
    secrets[key] = secret;
    co_return true;
}

QCoro::Task<bool> MemoryCredentialStore::remove(QString key) {
    if (failWrites)
        co_return false;
    secrets.erase(key);
    co_return true;
}

} // namespace zadi::platform
