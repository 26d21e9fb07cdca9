/*
 * Draws random bytes from OpenSSL, throwing RandomError rather than returning a buffer that was
 * not filled.
 */
#include "secure_random.h"

#include <openssl/rand.h>

#include <limits>

namespace zadi::platform {

QByteArray SystemSecureRandom::bytes(qsizetype count) {
    // RAND_bytes takes its length as an int, so a larger count would not survive the cast below.
    if (count < 0 || count > std::numeric_limits<int>::max())
        throw RandomError("invalid number of random bytes");
    QByteArray out(count, Qt::Uninitialized);
    if (count > 0 &&
        RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(count)) != 1)
        throw RandomError("the system random generator failed");
    return out;
}

SecureRandom& systemSecureRandom() {
    static SystemSecureRandom source;
    return source;
}

} // namespace zadi::platform
