/*
 * Speaks just enough WebSocket over a plain TCP socket to let a test break the protocol on
 * purpose. Incoming bytes gather in in_, first until the HTTP upgrade is whole and then until a
 * frame is; text payloads go to messages and close codes to closeCodes. Outgoing frames are
 * written unmasked through frame(), raw through sendRaw(), or piecemeal through streamFrame() and
 * pump(). There is one current socket, and a new connection replaces it and resets the
 * per-connection state. All of it is driven by Qt signals, so the event loop must run.
 */
#include "hostile_server.h"

#include <QCryptographicHash>

namespace zadi::hostile {

namespace {

constexpr qint64 kPiece = 64 * 1024;

// Lengths below 126 fit in one byte; larger ones follow a marker in network byte order. For
// example, 300 becomes 126, 0x01, 0x2C, and 128 MiB becomes 127 and eight bytes.
QByteArray lengthField(quint64 length) {
    QByteArray out;
    if (length < 126) {
        out += static_cast<char>(length);
    } else if (length <= 0xFFFF) {
        out += static_cast<char>(126);
        for (int shift = 8; shift >= 0; shift -= 8)
            out += static_cast<char>((length >> shift) & 0xFF);
    } else {
        out += static_cast<char>(127);
        for (int shift = 56; shift >= 0; shift -= 8)
            out += static_cast<char>((length >> shift) & 0xFF);
    }
    return out;
}

} // namespace

HostileServer::HostileServer() {
    // Without a port argument the system picks a free one, which wsUrl() reads back.
    server_.listen(QHostAddress::LocalHost);
    QObject::connect(&server_, &QTcpServer::newConnection, [this] { onConnection(); });
}

QString HostileServer::wsUrl() const {
    return QStringLiteral("ws://127.0.0.1:%1").arg(server_.serverPort());
}

bool HostileServer::connected() const {
    return socket_ && socket_->state() == QAbstractSocket::ConnectedState;
}

void HostileServer::onConnection() {
    while (QTcpSocket* next = server_.nextPendingConnection()) {
        if (socket_) {
            // Signals are cut before abort(), so the old socket cannot call onRead() or pump()
            // while the state changes over.
            socket_->disconnect();
            socket_->abort();
            socket_->deleteLater();
        }
        socket_ = next;
        in_.clear();
        upgraded_ = false;
        // An unfinished stream must not go on into the new connection ahead of its handshake.
        toStream_ = streamed_ = 0;
        QObject::connect(socket_, &QTcpSocket::readyRead, [this] { onRead(); });
        QObject::connect(socket_, &QTcpSocket::bytesWritten, [this] { pump(); });
    }
}

void HostileServer::onRead() {
    in_ += socket_->readAll();
    if (upgraded_) {
        readFrames();
        return;
    }
    const qsizetype end = in_.indexOf("\r\n\r\n");
    if (end < 0)
        return;
    QByteArray key;
    // Splitting at '\n' leaves a '\r' that trimmed() removes; 18 is the length of the lower-case
    // header name with its colon.
    for (const QByteArray& line : in_.left(end).split('\n'))
        if (line.toLower().startsWith("sec-websocket-key:"))
            key = line.mid(18).trimmed();
    in_.remove(0, end + 4);
    const QByteArray accept = QCryptographicHash::hash(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11",
                                                       QCryptographicHash::Sha1)
                                  .toBase64();
    socket_->write("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n"
                   "Connection: Upgrade\r\nSec-WebSocket-Protocol: sip\r\nSec-WebSocket-Accept: " +
                   accept + "\r\n\r\n");
    upgraded_ = true;
    ++upgrades_;
    // Frames may have arrived in the same read as the upgrade request.
    readFrames();
}

void HostileServer::readFrames() {
    while (in_.size() >= 2) {
        const int opcode = in_[0] & 0x0F;
        const bool masked = (in_[1] & 0x80) != 0;
        quint64 length = in_[1] & 0x7F;
        qsizetype at = 2;
        const int extra = length == 126 ? 2 : length == 127 ? 8 : 0;
        // Nothing is removed from in_ until the frame is complete, so the next read starts again
        // at its first byte.
        if (in_.size() < at + extra + (masked ? 4 : 0))
            return;
        if (extra) {
            length = 0;
            for (int i = 0; i < extra; ++i)
                length = (length << 8) | static_cast<quint8>(in_[at + i]);
            at += extra;
        }
        // An all-zero key makes the XOR below leave an unmasked payload as it is.
        const QByteArray key = masked ? in_.mid(at, 4) : QByteArray(4, '\0');
        at += masked ? 4 : 0;
        if (static_cast<quint64>(in_.size() - at) < length)
            return;
        QByteArray payload = in_.mid(at, static_cast<qsizetype>(length));
        in_.remove(0, at + static_cast<qsizetype>(length));
        for (qsizetype i = 0; i < payload.size(); ++i)
            payload[i] = static_cast<char>(payload[i] ^ key[i % 4]);
        unmaskedFromClient = unmaskedFromClient || !masked;
        if (opcode == 0x1) {
            messages.push_back(payload);
        } else if (opcode == 0x9) {
            frame(0xA, payload);
        } else if (opcode == 0x8) {
            // The code is big-endian: 0x03 0xF1 gives 1009. 1005 is the standard's value for a
            // Close without a code.
            closeCodes.push_back(payload.size() >= 2 ? (static_cast<quint8>(payload[0]) << 8) |
                                                           static_cast<quint8>(payload[1])
                                                     : 1005);
            frame(0x8, payload.left(2));
            socket_->disconnectFromHost();
            return;
        }
    }
}

void HostileServer::frame(int opcode, const QByteArray& payload) {
    if (connected())
        socket_->write(static_cast<char>(0x80 | opcode) + lengthField(payload.size()) + payload);
}

void HostileServer::sendText(const QByteArray& text) {
    frame(0x1, text);
}

void HostileServer::sendRaw(const QByteArray& bytes) {
    if (connected())
        socket_->write(bytes);
}

// With `sent` at 0 the phone gets the header alone and is left waiting for the payload.
void HostileServer::streamFrame(quint64 announced, quint64 sent) {
    sendRaw(QByteArray(1, static_cast<char>(0x81)) + lengthField(announced));
    toStream_ = sent;
    streamed_ = 0;
    pump();
}

void HostileServer::pump() {
    // Topping up stops at 256 KiB queued, and bytesWritten calls pump() again as the queue drains.
    // A phone that stops reading therefore holds streamed_ back, which counts bytes handed to the
    // socket.
    while (connected() && streamed_ < toStream_ && socket_->bytesToWrite() < 4 * kPiece) {
        const auto piece = static_cast<qint64>(std::min<quint64>(kPiece, toStream_ - streamed_));
        socket_->write(QByteArray(piece, 'x'));
        streamed_ += static_cast<quint64>(piece);
    }
}

void HostileServer::drop() {
    if (socket_)
        socket_->abort();
}

} // namespace zadi::hostile
