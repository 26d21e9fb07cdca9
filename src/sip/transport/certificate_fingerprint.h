#pragma once
// SHA-256 fingerprints of server certificates: how they are shown ("AB:CD:...", upper-case hex
// pairs joined by colons, as `openssl x509 -fingerprint -sha256` prints them) and how a pinned
// one typed or pasted by a user is read.

#include <QByteArray>
#include <QString>

#include <optional>

class QSslCertificate;

namespace zadi::sip {

// The SHA-256 of the certificate's DER bytes (32 bytes).
QByteArray certificateSha256(const QSslCertificate& certificate);
// "AB:CD:..." for a digest.
QString fingerprintText(const QByteArray& digest);
// The 32 bytes of a fingerprint written as 64 hexadecimal digits in either case, with or without
// colons or blanks between them; nothing for any other text.
std::optional<QByteArray> parseSha256Fingerprint(const QString& text);

} // namespace zadi::sip
