#pragma once
// SIP over WebSocket (ws: and wss:): requests and requires the "sip" subprotocol, sends its own
// HTTP User-Agent, verifies TLS (accepting a failing certificate only when it is the pinned one,
// or any when told to), pings the server so that a silently dead connection is noticed within a
// minute, and takes no frame or message past its limits (the connection is closed with 1009).

#include "platform/clock.h"
#include "sip/transport/transport.h"
#include "sip/transport/websocket_frames.h"

#include <QUrl>

#include <memory>

class QSslError;

namespace zadi::sip {

struct WebSocketSettings {
    QUrl url;
    QByteArray httpUserAgent;
    // Accept a server certificate that fails verification (self-signed PBXs). Off by default.
    bool acceptInvalidCertificates = false;
    // SHA-256 of the one certificate accepted although it fails verification (32 bytes; none
    // when empty). When set it takes precedence: no other failing certificate is accepted.
    QByteArray pinnedSha256;
    platform::Duration connectTimeout = std::chrono::seconds(15);
    // A ping goes out every `pingInterval`; a connection that answered nothing since the
    // previous ping is treated as dead, so a lost network shows after at most two intervals.
    platform::Duration pingInterval = std::chrono::seconds(20);
    websocket::Limits limits;
};

class WebSocketClient;

class WebSocketTransport final : public Transport {
public:
    WebSocketTransport(WebSocketSettings settings, platform::Clock& clock);
    ~WebSocketTransport() override;

    void open() override;
    void close() override;
    bool send(const QByteArray& message) override;
    TransportState state() const override { return state_; }
    QString refusedCertificateSha256() const override { return refusedCertificate_; }

private:
    void onSslErrors(WebSocketClient* ws, const QList<QSslError>& errors);
    void onConnected();
    void onDisconnected();
    void onPingTick();
    void fail(const QString& reason);
    void setState(TransportState state, const QString& reason = {});

    WebSocketSettings settings_;
    platform::Clock& clock_;
    std::unique_ptr<WebSocketClient> socket_;
    TransportState state_ = TransportState::None;
    QString failure_;
    QString refusedCertificate_;
    bool heardSinceLastPing_ = true;
    platform::TimerHandle connectTimer_;
    platform::TimerHandle pingTimer_;
};

} // namespace zadi::sip
