/*
 * Runs one WebSocket connection on a Qt socket, driven by that socket's signals. open() creates
 * the socket and prepares the upgrade request, which is sent once TCP, or TLS for wss:, is ready.
 * After the reply has been checked, incoming bytes go through the frame reader and its results
 * become signals or answering frames. state_ decides at each step what may be read or sent. The
 * end of the socket reaches onDisconnected() through the event loop, by which time closeReason_
 * holds whatever reason was recorded.
 */
#include "sip/transport/websocket_client.h"

#include "sip/transport/websocket_handshake.h"

#include <QPointer>
#include <QRandomGenerator>
#include <QSslSocket>

namespace zadi::sip {

namespace {

using websocket::CloseCode;
using websocket::Incoming;
using websocket::Opcode;

// What the socket may hold unread, and what is read from it at a time: together with the frame
// limits they bound the memory one connection takes, whatever the server sends.
constexpr qint64 kReadBuffer = 256 * 1024;
constexpr qint64 kReadChunk = 16 * 1024;

QByteArray bytesOf(const std::string& text) {
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

WebSocketClient::WebSocketClient(websocket::Limits limits, QObject* parent)
    : QObject(parent)
    , limits_(limits)
    , reader_(limits) {}

// The signals are cut before abort(), which changes the socket's state at once and would otherwise
// call back into an object being destroyed.
WebSocketClient::~WebSocketClient() {
    if (socket_) {
        socket_->disconnect(this);
        socket_->abort();
    }
}

void WebSocketClient::open(const QUrl& url, const QByteArray& userAgent,
                           const QString& subprotocol) {
    // A connection still in place is dropped silently: its signals are cut first, so no
    // disconnected() is emitted for it.
    if (socket_) {
        socket_->disconnect(this);
        socket_->abort();
    }
    const bool secure = url.scheme().compare(QLatin1String("wss"), Qt::CaseInsensitive) == 0;
    if (secure) {
        auto tls = std::make_unique<QSslSocket>();
        tls_ = tls.get();
        socket_ = std::move(tls);
    } else {
        tls_ = nullptr;
        socket_ = std::make_unique<QTcpSocket>();
    }
    socket_->setReadBufferSize(kReadBuffer);
    // A reader that has seen a Close or a violation reads nothing more, and one cut off in
    // mid-frame holds half a frame, so each connection starts with a new one.
    reader_ = websocket::FrameReader(limits_);
    state_ = State::Connecting;
    replyHead_.clear();
    subprotocol_.clear();
    closeReason_.clear();
    wantedSubprotocol_ = subprotocol;
    QByteArray nonce(16, Qt::Uninitialized);
    for (char& byte : nonce)
        byte = static_cast<char>(QRandomGenerator::system()->bounded(256));
    // Kept until the reply arrives, because checkUpgradeReply() needs the same key that went into
    // the request.
    key_ = nonce.toBase64();
    request_ = websocket::upgradeRequest(url, key_, userAgent, subprotocol);

    QTcpSocket* socket = socket_.get();
    // Only fills an empty reason: when the server has sent a Close with its own text, the socket
    // error that may follow does not replace it.
    connect(socket, &QAbstractSocket::errorOccurred, this, [this, socket] {
        if (closeReason_.isEmpty())
            closeReason_ = socket->errorString();
    });
    connect(socket, &QAbstractSocket::stateChanged, this,
            [this, socket](QAbstractSocket::SocketState s) {
                if (s != QAbstractSocket::UnconnectedState)
                    return;
                // A failed attempt (refused, unreachable) reports its error only after this
                // change: the end is handled once that report is in. A replaced socket takes
                // its pending call with it.
                QMetaObject::invokeMethod(
                    socket, [this] { onDisconnected(); }, Qt::QueuedConnection);
            });
    connect(socket, &QIODevice::readyRead, this, &WebSocketClient::onReadyRead);
    const auto port = static_cast<quint16>(url.port(secure ? 443 : 80));
    if (tls_) {
        connect(tls_, &QSslSocket::sslErrors, this, &WebSocketClient::sslErrors);
        // For TLS the upgrade waits for encrypted(), not connected(), so it starts only after the
        // certificate was verified or its errors were ignored.
        connect(tls_, &QSslSocket::encrypted, this, &WebSocketClient::onSocketReady);
        tls_->connectToHostEncrypted(url.host(), port);
    } else {
        connect(socket, &QAbstractSocket::connected, this, &WebSocketClient::onSocketReady);
        socket->connectToHost(url.host(), port);
    }
}

void WebSocketClient::onSocketReady() {
    state_ = State::Handshaking;
    socket_->write(request_);
}

void WebSocketClient::onReadyRead() {
    if (state_ == State::Handshaking)
        readHandshake();
    // Tested separately, not as an else: the handshake may just have opened the connection with
    // frames still in the socket, and bytes already buffered cause no further readyRead.
    if (state_ == State::Open || state_ == State::Closing)
        readFrames();
}

void WebSocketClient::readHandshake() {
    // Never more than the longest reply head (and its blank line) is kept.
    replyHead_ += socket_->read(websocket::kMaxHandshakeReply + 4 - replyHead_.size());
    const qsizetype end = replyHead_.indexOf("\r\n\r\n");
    if (end < 0) {
        // Up to 16384 bytes without a blank line just wait for the next readyRead; beyond that the
        // attempt is dropped.
        if (replyHead_.size() > websocket::kMaxHandshakeReply) {
            closeReason_ = QStringLiteral("the server's WebSocket upgrade reply is too long");
            socket_->abort();
        }
        return;
    }
    const auto reply = websocket::checkUpgradeReply(replyHead_.left(end), key_, wantedSubprotocol_);
    if (!reply.error.isEmpty()) {
        closeReason_ = reply.error;
        socket_->abort();
        return;
    }
    // With the blank line at offset 120 and 150 bytes read, the 26 bytes from offset 124 already
    // belong to frames and must reach the reader before anything else does.
    const QByteArray early = replyHead_.mid(end + 4);
    replyHead_.clear();
    subprotocol_ = reply.subprotocol;
    state_ = State::Open;
    // A slot on connected() may close or delete this client, so both are checked before the
    // leftover bytes are used.
    QPointer<WebSocketClient> self(this);
    emit connected();
    if (!self || state_ != State::Open || early.isEmpty())
        return;
    // Frames sent right behind the reply came in the same read.
    std::vector<Incoming> events;
    reader_.read(std::string_view(early.constData(), static_cast<std::size_t>(early.size())),
                 events);
    for (Incoming& event : events)
        if (!handle(event) || !self)
            return;
}

void WebSocketClient::readFrames() {
    QPointer<WebSocketClient> self(this);
    std::vector<Incoming> events;
    while (socket_ && !reader_.finished() && socket_->bytesAvailable() > 0) {
        // One chunk may complete several events or none; the reader keeps a partial frame until
        // the next chunk.
        const QByteArray chunk = socket_->read(kReadChunk);
        events.clear();
        reader_.read(std::string_view(chunk.constData(), static_cast<std::size_t>(chunk.size())),
                     events);
        for (Incoming& event : events)
            if (!handle(event) || !self)
                return;
    }
}

bool WebSocketClient::handle(Incoming& event) {
    QPointer<WebSocketClient> self(this);
    switch (event.kind) {
    case Incoming::Kind::Text:
    case Incoming::Kind::Binary:
        // Messages that arrive after closing has begun are dropped.
        if (state_ == State::Open)
            emit messageReceived(bytesOf(event.payload));
        break;
    case Incoming::Kind::Ping:
        sendFrame(Opcode::Pong, bytesOf(event.payload));
        break;
    case Incoming::Kind::Pong:
        emit pong();
        break;
    case Incoming::Kind::Close:
        // In Closing this side has already sent its Close, so the server's is the answer to it: no
        // second one goes out and the recorded reason stays.
        if (state_ == State::Open) {
            // Answer with the server's own code, then let the connection end.
            closeReason_ =
                event.payload.empty()
                    ? QStringLiteral("connection closed by the server (%1)").arg(event.code)
                    : QString::fromStdString(event.payload);
            // 1005 only means that no code was received and must not be sent, so it is answered
            // with an empty payload; a 1001 is answered with 1001.
            sendFrame(Opcode::Close, event.code == static_cast<std::uint16_t>(CloseCode::NoStatus)
                                         ? QByteArray()
                                         : bytesOf(websocket::closePayload(
                                               static_cast<CloseCode>(event.code), {})));
        }
        state_ = State::Closing;
        // Unlike abort(), this lets data waiting to be written, such as the Close frame, go out
        // first.
        socket_->disconnectFromHost();
        return false;
    case Incoming::Kind::Violation:
        fail(static_cast<CloseCode>(event.code), QString::fromStdString(event.payload));
        return false;
    }
    // self is tested first, since state_ cannot be read once a slot has deleted this object.
    return self && state_ != State::Closed;
}

// Replaces any earlier reason with the broken rule, and sends a Close only from Open, because in
// Closing one has already gone out.
void WebSocketClient::fail(CloseCode code, const QString& reason) {
    closeReason_ =
        QStringLiteral("WebSocket closed with %1: %2").arg(static_cast<int>(code)).arg(reason);
    if (state_ == State::Open)
        sendFrame(Opcode::Close, bytesOf(websocket::closePayload(code, reason.toStdString())));
    state_ = State::Closing;
    socket_->flush();
    socket_->disconnectFromHost();
}

// The state check keeps disconnected() to one per open(), and isConnected() is already false when
// its slots run.
void WebSocketClient::onDisconnected() {
    if (state_ == State::Closed || state_ == State::Idle)
        return;
    state_ = State::Closed;
    emit disconnected();
}

// True means the socket accepted the whole frame for writing, not that the server received it.
// Closing is allowed here, while sendText() and ping() insist on Open.
bool WebSocketClient::sendFrame(Opcode opcode, const QByteArray& payload) {
    if (!socket_ || (state_ != State::Open && state_ != State::Closing))
        return false;
    const std::string frame = websocket::clientFrame(
        opcode, std::string_view(payload.constData(), static_cast<std::size_t>(payload.size())),
        QRandomGenerator::system()->generate());
    return socket_->write(frame.data(), static_cast<qint64>(frame.size())) ==
           static_cast<qint64>(frame.size());
}

bool WebSocketClient::sendText(const QByteArray& utf8) {
    return state_ == State::Open && sendFrame(Opcode::Text, utf8);
}

bool WebSocketClient::ping() {
    return state_ == State::Open && sendFrame(Opcode::Ping, {});
}

// `reason` goes to the server only and is not stored in closeReason_. Before the connection is
// open, or when closing has already begun, the socket is dropped without a Close frame, so a
// second call cuts short a slow closing.
void WebSocketClient::close(CloseCode code, const QString& reason) {
    if (!socket_)
        return;
    if (state_ != State::Open) {
        socket_->abort();
        return;
    }
    sendFrame(Opcode::Close, bytesOf(websocket::closePayload(code, reason.toStdString())));
    state_ = State::Closing;
    socket_->flush();
    socket_->disconnectFromHost();
}

// The state change of a live socket still leads to disconnected(), but later from the event loop,
// not inside this call.
void WebSocketClient::abort() {
    if (socket_)
        socket_->abort();
}

// Has to be called while sslErrors() is being delivered, through a direct connection: once its
// slots return, QSslSocket drops the connection if the errors were not ignored.
void WebSocketClient::ignoreSslErrors(const QList<QSslError>& errors) {
    if (tls_)
        tls_->ignoreSslErrors(errors);
}

void WebSocketClient::ignoreSslErrors() {
    if (tls_)
        tls_->ignoreSslErrors();
}

// A default configuration is returned for ws: and before the first open().
QSslConfiguration WebSocketClient::sslConfiguration() const {
    return tls_ ? tls_->sslConfiguration() : QSslConfiguration();
}

} // namespace zadi::sip
