/*
 * Computes certificate digests and converts them between raw bytes and colon-separated hex text;
 * parsing undoes the formatting, so its result can be compared with a computed digest.
 */
#include "sip/transport/certificate_fingerprint.h"

#include <QCryptographicHash>
#include <QSslCertificate>

#include <cctype>

namespace zadi::sip {

QByteArray certificateSha256(const QSslCertificate& certificate) {
    return QCryptographicHash::hash(certificate.toDer(), QCryptographicHash::Sha256);
}

QString fingerprintText(const QByteArray& digest) {
    return QString::fromLatin1(digest.toHex(':').toUpper());
}

std::optional<QByteArray> parseSha256Fingerprint(const QString& text) {
    QByteArray digits;
    for (QChar c : text) {
        if (c == QLatin1Char(':') || c.isSpace())
            continue;
        // The range test comes first because isxdigit is undefined for values beyond unsigned
        // char.
        if (c.unicode() > 0x7f || !std::isxdigit(c.unicode()))
            return std::nullopt;
        digits += static_cast<char>(c.unicode());
    }
    if (digits.size() != 64)
        return std::nullopt;
    return QByteArray::fromHex(digits);
}

} // namespace zadi::sip
