#pragma once
// Cryptographically secure random bytes (device ids, keys, nonces). The system source reads the
// operating system's generator; tests may substitute a predictable one.

#include <QByteArray>
#include <QString>

#include <stdexcept>

namespace zadi::platform {

// The generator could not deliver: nothing random may be made up in its place.
class RandomError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class SecureRandom {
public:
    virtual ~SecureRandom() = default;
    // `count` random bytes; throws RandomError when the generator fails.
    virtual QByteArray bytes(qsizetype count) = 0;
    // `count` random bytes as 2 * `count` lower-case hexadecimal digits (16 bytes: a device id).
    QString hex(qsizetype count) { return QString::fromLatin1(bytes(count).toHex()); }
};

class SystemSecureRandom final : public SecureRandom {
public:
    QByteArray bytes(qsizetype count) override;
};

// The process's secure random source.
SecureRandom& systemSecureRandom();

} // namespace zadi::platform
