/*
 * Builds the HTTP request that opens a WebSocket and judges the server's answer to it, working on
 * bytes alone without touching a socket. Both functions must be given the same key and
 * subprotocol, since the reply is checked against what was sent. A refusal comes back as text in
 * `error`, and the chosen subprotocol is filled in only when every check has passed.
 */
#include "sip/transport/websocket_handshake.h"

#include <QCryptographicHash>
#include <QList>

namespace zadi::sip::websocket {

namespace {

// Fixed by RFC 6455: the server appends it to the key and hashes the result, which shows that it
// understood the request.
const QByteArray kAcceptGuid = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";

// The comma-separated tokens of a header value, trimmed and in lower case.
QList<QByteArray> tokens(const QByteArray& value) {
    QList<QByteArray> out;
    for (const QByteArray& part : value.split(','))
        out << part.trimmed().toLower();
    return out;
}

} // namespace

QByteArray upgradeRequest(const QUrl& url, const QByteArray& key, const QByteArray& userAgent,
                          const QString& subprotocol) {
    // The fully encoded form is ASCII, so toLatin1() loses nothing. A URL without a path still
    // needs a request target, hence "/".
    QByteArray target = url.path(QUrl::FullyEncoded).toLatin1();
    if (target.isEmpty())
        target = "/";
    if (url.hasQuery())
        target += '?' + url.query(QUrl::FullyEncoded).toLatin1();
    const bool secure = url.scheme().compare(QLatin1String("wss"), Qt::CaseInsensitive) == 0;
    QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
    // QUrl gives an IPv6 host without brackets; they are needed to tell its colons from the
    // port's, so ::1 becomes [::1].
    if (host.contains(':'))
        host = '[' + host + ']';
    // The scheme's default port is left out: wss on 443 sends the bare host, while ws on 443 sends
    // host:443. QUrl reports -1 when the URL names no port.
    if (url.port() != -1 && url.port() != (secure ? 443 : 80))
        host += ':' + QByteArray::number(url.port());
    QByteArray request = "GET " + target + " HTTP/1.1\r\nHost: " + host +
                         "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                         "Sec-WebSocket-Key: " +
                         key + "\r\nSec-WebSocket-Version: 13\r\n";
    if (!subprotocol.isEmpty())
        request += "Sec-WebSocket-Protocol: " + subprotocol.toLatin1() + "\r\n";
    if (!userAgent.isEmpty())
        request += "User-Agent: " + userAgent + "\r\n";
    return request + "\r\n";
}

HandshakeReply checkUpgradeReply(const QByteArray& head, const QByteArray& key,
                                 const QString& subprotocol) {
    HandshakeReply reply;
    // Splitting at the line feed leaves a carriage return on each line, which trimmed() removes.
    // An empty head gives an empty status line and is refused below.
    const QList<QByteArray> lines = head.split('\n');
    const QByteArray status = lines.value(0).trimmed();
    const QList<QByteArray> statusParts = status.split(' ');
    if (statusParts.size() < 2 || !statusParts[0].startsWith("HTTP/1.") ||
        statusParts[1] != "101") {
        reply.error =
            QStringLiteral("WebSocket upgrade refused: ") + QString::fromLatin1(status.left(120));
        return reply;
    }
    QByteArray upgrade, connection, accept, extensions, protocol;
    // Header names are compared in lower case. Repeated Connection lines are joined with a comma,
    // so "keep-alive" and "Upgrade" on separate lines still yield both tokens; for Upgrade, accept
    // and protocol the last line wins.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "upgrade")
            upgrade = value;
        else if (name == "connection")
            connection += (connection.isEmpty() ? "" : ",") + value;
        else if (name == "sec-websocket-accept")
            accept = value;
        else if (name == "sec-websocket-extensions")
            extensions += value;
        else if (name == "sec-websocket-protocol")
            protocol = value;
    }
    // The hash covers the base64 text of the key, not the bytes it encodes.
    const QByteArray expected =
        QCryptographicHash::hash(key + kAcceptGuid, QCryptographicHash::Sha1).toBase64();
    // The first failed check decides the error. Connection may list several tokens, so
    // "keep-alive, Upgrade" passes, while the accept value must match exactly because base64 is
    // case-sensitive. A reply without a subprotocol is accepted, leaving the caller to decide
    // whether it can do without one.
    if (upgrade.toLower() != "websocket" || !tokens(connection).contains("upgrade"))
        reply.error = QStringLiteral("the server did not switch to WebSocket");
    else if (accept != expected)
        reply.error = QStringLiteral("the server's Sec-WebSocket-Accept does not match our key");
    else if (!extensions.isEmpty())
        reply.error = QStringLiteral("the server chose a WebSocket extension we did not offer");
    else if (!protocol.isEmpty() && QString::fromLatin1(protocol) != subprotocol)
        reply.error = QStringLiteral("the server chose a subprotocol we did not ask for");
    else
        reply.subprotocol = QString::fromLatin1(protocol);
    return reply;
}

} // namespace zadi::sip::websocket
