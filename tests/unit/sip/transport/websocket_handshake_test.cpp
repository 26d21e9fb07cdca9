// The client's upgrade request and its check of what a server answers to it.

#include "sip/transport/websocket_handshake.h"

#include <gtest/gtest.h>

using namespace zadi::sip::websocket;

namespace {

// Fixed rather than random, so that the accept value below can be a constant. The server's proof
// is computed from this key, so the two can only be changed together.
const QByteArray kKey = "dGhlIHNhbXBsZSBub25jZQ==";
// The accept value for kKey given as an example in RFC 6455.
const QByteArray kAccept = "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=";

// Builds a reply head that is acceptable apart from what `extra` has to supply. "WebSocket" in
// mixed case and "Upgrade" as the second item of a list are deliberate: a check that compared
// these values literally would fail the good replies below.
QByteArray reply(const QByteArray& extra, const QByteArray& status = "HTTP/1.1 101 Switching") {
    return status + "\r\nUpgrade: WebSocket\r\nConnection: keep-alive, Upgrade\r\n" + extra;
}

TEST(WebSocketHandshake, RequestNamesHostKeyVersionSubprotocolAndUserAgent) {
    const QByteArray request = upgradeRequest(QUrl(QStringLiteral("wss://pbx.test:8443/ws?x=1")),
                                              kKey, "Phone/1.0", QStringLiteral("sip"));
    EXPECT_TRUE(request.startsWith("GET /ws?x=1 HTTP/1.1\r\nHost: pbx.test:8443\r\n"));
    // These lines are only searched for, so their order is free; the request line and Host are
    // pinned to the start by the check above.
    for (const char* line :
         {"Upgrade: websocket\r\n", "Connection: Upgrade\r\n",
          "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n", "Sec-WebSocket-Version: 13\r\n",
          "Sec-WebSocket-Protocol: sip\r\n", "User-Agent: Phone/1.0\r\n"})
        EXPECT_TRUE(request.contains(line)) << line;
    EXPECT_TRUE(request.endsWith("\r\n\r\n"));
    // With no port and no path in the URL, Host carries the bare name and the target becomes "/".
    EXPECT_TRUE(upgradeRequest(QUrl(QStringLiteral("wss://pbx.test")), kKey, {}, {})
                    .startsWith("GET / HTTP/1.1\r\nHost: pbx.test\r\n"));
}

TEST(WebSocketHandshake, ReplyMustSwitchProveTheKeyAndAddNothingUnasked) {
    const QByteArray accept = "Sec-WebSocket-Accept: " + kAccept + "\r\n";
    auto ok = checkUpgradeReply(reply(accept + "Sec-WebSocket-Protocol: sip"), kKey,
                                QStringLiteral("sip"));
    EXPECT_TRUE(ok.error.isEmpty()) << ok.error.toStdString();
    EXPECT_EQ(ok.subprotocol, QStringLiteral("sip"));
    // A server may choose no subprotocol: the transport decides what to make of that.
    EXPECT_TRUE(checkUpgradeReply(reply(accept), kKey, QStringLiteral("sip")).error.isEmpty());

    // Each head departs from a good reply in one point, so an error can only come from that point.
    // The 403 even carries the right accept value, and the second head is written out because
    // reply() always adds an Upgrade line.
    for (const auto& [head, why] : std::vector<std::pair<QByteArray, const char*>>{
             {reply(accept, "HTTP/1.1 403 Forbidden"), "refused"},
             {"HTTP/1.1 101 Switching\r\nConnection: Upgrade\r\n" + accept, "no Upgrade"},
             {reply("Sec-WebSocket-Accept: AAAA\r\n"), "wrong accept"},
             {reply(accept + "Sec-WebSocket-Extensions: permessage-deflate"), "extension"},
             {reply(accept + "Sec-WebSocket-Protocol: xmpp"), "other subprotocol"}})
        EXPECT_FALSE(checkUpgradeReply(head, kKey, QStringLiteral("sip")).error.isEmpty()) << why;
}

} // namespace
