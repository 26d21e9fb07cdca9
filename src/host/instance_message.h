#pragma once
// The messages a later launch of the program sends to the running one over the single-instance
// socket. Each is a 4-byte big-endian length and that many bytes (at most maxBytes) of UTF-8
// text: an empty text asks the running program to come to the front; provisionPrefix and a text
// hand over a provisioning text (at most maxProvisionBytes); any other text is one telephone link
// (at most maxLinkBytes). Anything else is not well-formed and is dropped.

#include <QByteArray>
#include <QString>

#include <optional>

namespace zadi::host::instance_message {

inline constexpr qsizetype maxLinkBytes = 64 * 1024;
inline constexpr qsizetype maxProvisionBytes = 256 * 1024;
inline const QString provisionPrefix = QStringLiteral("provision\n");
inline constexpr qsizetype maxBytes = maxProvisionBytes + 10;

// The frame of a link (or of "" for the window); empty when it is longer than maxLinkBytes in
// UTF-8.
QByteArray encode(const QString& text);
// The frame handing over a provisioning text; empty when it is longer than maxProvisionBytes.
QByteArray encodeProvisioning(const QString& text);
// The provisioning text a message carries; absent for a link or the request for the window.
std::optional<QString> provisioningOf(const QString& message);

// Splits a byte stream into messages and checks each one. Bytes can arrive in any pieces.
class Reader {
public:
    void append(const QByteArray& bytes);
    // The next well-formed message, skipping those that are not; absent until more bytes
    // arrive, and for good once the stream is broken.
    std::optional<QString> next();
    // A length over maxBytes: the stream cannot be followed any further.
    bool broken() const { return broken_; }
    // How many whole messages were dropped as not well-formed.
    int dropped() const { return dropped_; }

private:
    QByteArray buffer_;
    bool broken_ = false;
    int dropped_ = 0;
};

} // namespace zadi::host::instance_message
