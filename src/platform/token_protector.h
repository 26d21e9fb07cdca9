#pragma once
// Protects the device token at rest: authenticated encryption (AES-256-GCM) under a random
// per-user key kept in the credential store as "device-token-key". Protected values read
// "zp1:" + base64(nonce | ciphertext | tag); a value without that prefix was left in the clear
// by an earlier version and is returned as it stands.

#include "credential_store.h"
#include "secure_random.h"

#include <QByteArray>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace zadi::platform {

class TokenProtector {
public:
    static inline const QString kKeyName = QStringLiteral("device-token-key");

    explicit TokenProtector(CredentialStore& store, SecureRandom& random = systemSecureRandom());
    ~TokenProtector();

    // The protected form of `plain`; the empty text stays empty. Creates and stores the key on
    // first use. When the key cannot be stored it is kept for this run only, so the value
    // cannot be read back after a restart (the device then pairs again); it is never stored in
    // the clear. Throws RandomError when no random key or nonce can be made.
    QCoro::Task<QString> protect(QString plain);
    // The plain value of a stored one: decrypted when protected, as it stands when legacy plain.
    // Absent when a protected value cannot be decrypted (altered, or its key is gone).
    QCoro::Task<std::optional<QString>> unprotect(QString stored);

private:
    class Gate;
    // The key, read once from the store; made and stored when missing and `create` is set.
    QCoro::Task<std::optional<QByteArray>> key(bool create);
    QCoro::Task<std::optional<QByteArray>> loadKey(bool create);

    CredentialStore& store_;
    SecureRandom& random_;
    std::optional<QByteArray> key_;
    bool loading_ = false;
    std::unique_ptr<Gate> gate_;
};

} // namespace zadi::platform
