#pragma once
// The opening handshake of a WebSocket client (RFC 6455, section 4): the upgrade request, and
// the check of the server's reply, which must switch protocols, prove it read our key, choose
// no extension and at most the subprotocol we asked for.

#include <QByteArray>
#include <QString>
#include <QUrl>

namespace zadi::sip::websocket {

// Longest reply head (status line and headers) taken from a server.
inline constexpr qsizetype kMaxHandshakeReply = 16 * 1024;

// The GET request asking `url`'s server to switch to WebSocket with `subprotocol`; `key` is the
// base64 of 16 fresh random bytes.
QByteArray upgradeRequest(const QUrl& url, const QByteArray& key, const QByteArray& userAgent,
                          const QString& subprotocol);

struct HandshakeReply {
    QString subprotocol; // as the server chose it; empty when it chose none
    QString error;       // why the reply is refused; empty when it is accepted
};

// Checks `head`, the reply up to and without its blank line, against our `key` and the
// `subprotocol` we asked for.
HandshakeReply checkUpgradeReply(const QByteArray& head, const QByteArray& key,
                                 const QString& subprotocol);

} // namespace zadi::sip::websocket
