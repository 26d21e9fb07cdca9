/*
 * Carries SIP messages over one WebSocketClient at a time and reports each change of connection
 * state. open() creates the client and wires its signals to this object; a timer limits the
 * attempt until onConnected() replaces it with periodic pings. The ways a connection ends stop the
 * timers, cut the client's signals and let go of it before Disconnected is reported. `failure_`
 * carries a reason found early, such as a refused certificate, to the later disconnect.
 */
#include "sip/transport/websocket_transport.h"

#include "sip/transport/certificate_fingerprint.h"
#include "sip/transport/websocket_client.h"

#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslError>

namespace zadi::sip {
namespace {
const QString kSubprotocol = QStringLiteral("sip");
}

WebSocketTransport::WebSocketTransport(WebSocketSettings settings, platform::Clock& clock)
    : settings_(std::move(settings))
    , clock_(clock) {}

WebSocketTransport::~WebSocketTransport() {
    // The signals are cut first, so that nothing abort() sets off can call back into an object
    // being destroyed.
    if (socket_) {
        socket_->disconnect();
        socket_->abort();
    }
}

void WebSocketTransport::open() {
    if (state_ == TransportState::Connecting || state_ == TransportState::Connected)
        return;
    const QString scheme = settings_.url.scheme().toLower();
    // A bad URL still passes through Connecting, so listeners see the same pair of states as for
    // an attempt that failed.
    if (!settings_.url.isValid() ||
        (scheme != QLatin1String("ws") && scheme != QLatin1String("wss"))) {
        setState(TransportState::Connecting);
        setState(TransportState::Disconnected,
                 QStringLiteral("invalid WebSocket URL: ") + settings_.url.toString());
        return;
    }
    if (socket_) {
        socket_->disconnect();
        socket_->abort();
        // Ownership passes to the event loop: deleteLater() lets a client finish the signal it may
        // be emitting at this moment.
        socket_.release()->deleteLater();
    }
    socket_ = std::make_unique<WebSocketClient>(settings_.limits);
    // Left in place, the reason of an earlier attempt would be reported by onDisconnected() as the
    // cause of this one's end.
    failure_.clear();
    refusedCertificate_.clear();
    WebSocketClient* ws = socket_.get();
    QObject::connect(ws, &WebSocketClient::connected, ws, [this] { onConnected(); });
    QObject::connect(ws, &WebSocketClient::disconnected, ws, [this] { onDisconnected(); });
    // Messages count as a sign of life just as pongs do, so a busy server is not dropped over a
    // slow pong.
    QObject::connect(ws, &WebSocketClient::messageReceived, ws, [this](const QByteArray& data) {
        heardSinceLastPing_ = true;
        deliver(data);
    });
    QObject::connect(ws, &WebSocketClient::pong, ws, [this] { heardSinceLastPing_ = true; });
    QObject::connect(ws, &WebSocketClient::sslErrors, ws,
                     [this, ws](const QList<QSslError>& errors) { onSslErrors(ws, errors); });

    // State and timer are set before the client starts, so a signal raised during open() already
    // finds both in place.
    setState(TransportState::Connecting);
    connectTimer_ = clock_.singleShot(settings_.connectTimeout,
                                      [this] { fail(QStringLiteral("connection timed out")); });
    ws->open(settings_.url, settings_.httpUserAgent, kSubprotocol);
}

void WebSocketTransport::close() {
    connectTimer_.cancel();
    pingTimer_.cancel();
    if (socket_) {
        // With the signals cut, onDisconnected() will not run for this client; the change is
        // reported below instead, and only if there was a connection or an attempt to end.
        socket_->disconnect();
        socket_->close();
        socket_.release()->deleteLater();
    }
    if (state_ == TransportState::Connecting || state_ == TransportState::Connected)
        setState(TransportState::Disconnected, QStringLiteral("closed"));
}

bool WebSocketTransport::send(const QByteArray& message) {
    if (state_ != TransportState::Connected || !socket_)
        return false;
    // SIP is UTF-8 text; a text frame is what servers expect for it.
    return socket_->sendText(message);
}

// Ignoring the errors lets the TLS handshake go on. Otherwise this only records why the
// certificate was refused, and onDisconnected() reports it when the connection ends.
void WebSocketTransport::onSslErrors(WebSocketClient* ws, const QList<QSslError>& errors) {
    QSslCertificate presented = ws->sslConfiguration().peerCertificate();
    if (presented.isNull() && !errors.isEmpty())
        presented = errors.front().certificate();
    const QByteArray digest = presented.isNull() ? QByteArray() : certificateSha256(presented);
    // A pin takes precedence: `acceptInvalidCertificates` is looked at only when none is set, so a
    // mismatch found here is refused even with that option on.
    if (!settings_.pinnedSha256.isEmpty()) {
        // Exactly the certificate the user chose to trust, whatever else is wrong with it.
        if (!digest.isEmpty() && digest == settings_.pinnedSha256) {
            ws->ignoreSslErrors(errors);
            return;
        }
    } else if (settings_.acceptInvalidCertificates) {
        ws->ignoreSslErrors(errors);
        return;
    }
    QStringList texts;
    for (const QSslError& e : errors)
        texts << e.errorString();
    refusedCertificate_ = digest.isEmpty() ? QString() : fingerprintText(digest);
    const QString presentedText = digest.isEmpty()
                                      ? QStringLiteral("none presented")
                                      : QStringLiteral("SHA-256 ") + refusedCertificate_;
    // The texts go into a single arg() call, which replaces all markers in one pass; a "%1" inside
    // an error text is therefore not taken for a marker.
    if (!settings_.pinnedSha256.isEmpty())
        failure_ = QStringLiteral("TLS certificate not trusted: the server's certificate (%1) "
                                  "is not the pinned one (SHA-256 %2): %3")
                       .arg(presentedText, fingerprintText(settings_.pinnedSha256),
                            texts.join(QStringLiteral("; ")));
    else
        failure_ = QStringLiteral("TLS certificate not trusted (%1): %2")
                       .arg(presentedText, texts.join(QStringLiteral("; ")));
}

void WebSocketTransport::onConnected() {
    connectTimer_.cancel();
    // The handshake check lets a reply without a subprotocol through; it is refused here. fail()
    // lets go of the client, so nothing may use `socket_` after it.
    if (socket_->subprotocol() != kSubprotocol) {
        fail(QStringLiteral("server did not accept the \"sip\" WebSocket subprotocol"));
        return;
    }
    // Starts as true so that the first tick sends a ping instead of failing for want of an answer
    // to one never sent.
    heardSinceLastPing_ = true;
    pingTimer_ = clock_.periodic(settings_.pingInterval, [this] { onPingTick(); });
    setState(TransportState::Connected);
}

void WebSocketTransport::onDisconnected() {
    connectTimer_.cancel();
    pingTimer_.cancel();
    // A recorded failure outranks the client's own reason, which must be read before the client is
    // released below.
    QString reason = failure_;
    if (reason.isEmpty() && socket_)
        reason = socket_->closeReason().isEmpty()
                     ? QStringLiteral("connection closed by the server")
                     : socket_->closeReason();
    if (socket_) {
        socket_->disconnect();
        socket_.release()->deleteLater();
    }
    setState(TransportState::Disconnected, reason);
}

// Each tick judges the interval since the previous ping, then sends the next. At an interval of 30
// s, a server last heard at 31 s is pinged at 60 s and given up at 90 s, so silence is noticed
// between one and two intervals after the last sign of life.
void WebSocketTransport::onPingTick() {
    if (!heardSinceLastPing_) {
        fail(QStringLiteral("no answer from the server to WebSocket ping"));
        return;
    }
    heardSinceLastPing_ = false;
    socket_->ping();
}

// The report comes last, when timers and client are gone, so a listener that calls open() from it
// starts afresh.
void WebSocketTransport::fail(const QString& reason) {
    failure_ = reason;
    connectTimer_.cancel();
    pingTimer_.cancel();
    if (socket_) {
        socket_->disconnect();
        socket_->abort();
        socket_.release()->deleteLater();
    }
    if (state_ != TransportState::Disconnected)
        setState(TransportState::Disconnected, reason);
}

void WebSocketTransport::setState(TransportState state, const QString& reason) {
    // Stored before reporting, so that code called from report() sees the new state.
    state_ = state;
    report(state, reason);
}

} // namespace zadi::sip
