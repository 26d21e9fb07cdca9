/*
 * Builds and takes apart the length-prefixed frames of the single-instance socket. The encoders
 * refuse a text that is too long by returning an empty array; the Reader gathers bytes, cuts out
 * whole frames and passes on only bodies that readBody accepts. A bad body costs one message, a
 * bad length the whole stream.
 */
#include "host/instance_message.h"

#include "host/shell_link.h"

#include <QStringDecoder>
#include <QtEndian>

namespace zadi::host::instance_message {

namespace {

constexpr qsizetype headerBytes = 4;

// The text of a message body when it is strict UTF-8 without NUL and is empty, a provisioning
// text or a link of at most maxLinkBytes.
std::optional<QString> readBody(const QByteArray& body) {
    // U+0000 is valid UTF-8, so the decoder would let it through.
    if (body.contains('\0')) {
        return std::nullopt;
    }
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The conversion to QString is what runs the decoder, so hasError() means something only after
    // it.
    QString text = utf8.decode(body);
    if (utf8.hasError()) {
        return std::nullopt;
    }
    const bool wellFormed = text.isEmpty() || text.startsWith(provisionPrefix) ||
                            (isShellLink(text) && body.size() <= maxLinkBytes);
    if (!wellFormed) {
        return std::nullopt;
    }
    return text;
}

QByteArray frameOf(const QByteArray& body) {
    QByteArray frame(headerBytes, '\0');
    qToBigEndian(static_cast<quint32>(body.size()), frame.data());
    return frame + body;
}

} // namespace

// An empty text still gives a frame, four zero bytes, so an empty result can only mean too long.
QByteArray encode(const QString& text) {
    const QByteArray body = text.toUtf8();
    return body.size() > maxLinkBytes ? QByteArray() : frameOf(body);
}

// The limit applies before the prefix is added: 262144 bytes plus the 10 of the prefix is exactly
// maxBytes.
QByteArray encodeProvisioning(const QString& text) {
    const QByteArray body = text.toUtf8();
    return body.size() > maxProvisionBytes ? QByteArray()
                                           : frameOf(provisionPrefix.toUtf8() + body);
}

std::optional<QString> provisioningOf(const QString& message) {
    if (!message.startsWith(provisionPrefix)) {
        return std::nullopt;
    }
    return message.mid(provisionPrefix.size());
}

void Reader::append(const QByteArray& bytes) {
    if (!broken_) {
        buffer_.append(bytes);
    }
}

std::optional<QString> Reader::next() {
    while (!broken_ && buffer_.size() >= headerBytes) {
        const quint32 length = qFromBigEndian<quint32>(buffer_.constData());
        // Without a believable length the start of the next frame is unknown, so reading ends for
        // good.
        if (length > static_cast<quint32>(maxBytes)) {
            broken_ = true;
            buffer_.clear();
            return std::nullopt;
        }
        const qsizetype frameBytes = headerBytes + static_cast<qsizetype>(length);
        if (buffer_.size() < frameBytes) {
            return std::nullopt;
        }
        std::optional<QString> text = readBody(buffer_.sliced(headerBytes, length));
        // Removed before the verdict is looked at, so a rejected body is skipped and the loop goes
        // on to the next frame.
        buffer_.remove(0, frameBytes);
        if (text) {
            return text;
        }
        ++dropped_;
    }
    return std::nullopt;
}

} // namespace zadi::host::instance_message
