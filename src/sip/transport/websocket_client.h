#pragma once
// A WebSocket client connection (RFC 6455) over TCP or TLS, strict about what the server sends:
// the handshake reply is checked, every frame is read within fixed limits, and a server that
// breaks the protocol (a masked frame, a frame or message over the limit, bad UTF-8) is sent a
// Close with the matching code and disconnected. Frames of the client are masked.

#include "sip/transport/websocket_frames.h"

#include <QByteArray>
#include <QObject>
#include <QSslConfiguration>
#include <QSslError>
#include <QString>
#include <QUrl>

#include <memory>

class QSslSocket;
class QTcpSocket;

namespace zadi::sip {

class WebSocketClient final : public QObject {
    Q_OBJECT
public:
    explicit WebSocketClient(websocket::Limits limits = {}, QObject* parent = nullptr);
    ~WebSocketClient() override;

    // Connects to `url` (ws: or wss:) and asks for `subprotocol`; `userAgent` goes in the
    // upgrade request. Ends in connected() or disconnected().
    void open(const QUrl& url, const QByteArray& userAgent, const QString& subprotocol);
    // Sends one text message; false when not connected.
    bool sendText(const QByteArray& utf8);
    bool ping();
    // Starts the closing handshake: a Close frame with `code`, then the connection ends.
    void close(websocket::CloseCode code = websocket::CloseCode::Normal,
               const QString& reason = {});
    // Drops the connection at once, without a Close frame.
    void abort();
    // Accepts the certificate errors just reported by sslErrors() (`errors`, or any).
    void ignoreSslErrors(const QList<QSslError>& errors);
    void ignoreSslErrors();

    bool isConnected() const { return state_ == State::Open; }
    // The subprotocol the server chose.
    QString subprotocol() const { return subprotocol_; }
    // Why the connection ended: the server's own reason, a broken rule or a network error.
    QString closeReason() const { return closeReason_; }
    QSslConfiguration sslConfiguration() const;

signals:
    void connected();
    void disconnected();
    void messageReceived(const QByteArray& message);
    void pong();
    void sslErrors(const QList<QSslError>& errors);

private:
    enum class State { Idle, Connecting, Handshaking, Open, Closing, Closed };

    void onSocketReady();
    void onReadyRead();
    void readHandshake();
    void readFrames();
    // Acts on one thing the server sent; false when reading must stop.
    bool handle(websocket::Incoming& event);
    void onDisconnected();
    void fail(websocket::CloseCode code, const QString& reason);
    bool sendFrame(websocket::Opcode opcode, const QByteArray& payload);

    websocket::Limits limits_;
    // Plain TCP for ws:, so that a ws: connection never loads TLS; `tls_` is the same socket
    // for wss:, null for ws:.
    std::unique_ptr<QTcpSocket> socket_;
    QSslSocket* tls_ = nullptr;
    websocket::FrameReader reader_;
    State state_ = State::Idle;
    QByteArray key_;
    QByteArray request_;
    QByteArray replyHead_;
    QString wantedSubprotocol_;
    QString subprotocol_;
    QString closeReason_;
};

} // namespace zadi::sip
