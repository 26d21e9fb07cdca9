// WebSocketTransport against a minimal in-process WebSocket server that completes the opening
// handshake and then stays silent or sends what the test gives it: shows what the upgrade request
// carries, that the "sip" subprotocol is required, that a server that stops answering is noticed
// through pings, and that frames a server must not send end the connection with the right code.

#include "doubles/manual_clock.h"
#include "sip/transport/websocket_transport.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

using namespace zadi::sip;
using namespace std::chrono_literals;

namespace {

// Accepts one WebSocket upgrade, answers it (with or without the "sip" subprotocol), records the
// request and never sends anything again, not even a pong.
class SilentServer {
public:
    explicit SilentServer(bool agreeSip)
        : agreeSip_(agreeSip) {
        server_.listen(QHostAddress::LocalHost);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            socket_ = server_.nextPendingConnection();
            QObject::connect(socket_, &QTcpSocket::readyRead, [this] { onRead(); });
        });
    }
    QUrl url() const { return QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(server_.serverPort())); }
    void send(const QByteArray& bytes) { socket_->write(bytes); }
    // The status code of the first Close frame the client sent; 0 while none came.
    int closeCodeReceived() const {
        for (qsizetype at = 0; at + 6 <= received.size();) {
            const int opcode = received[at] & 0x0F;
            const int length = received[at + 1] & 0x7F; // the client's control frames are short
            const QByteArray key = received.mid(at + 2, 4);
            if (opcode == 0x8 && length >= 2 && at + 8 <= received.size())
                return ((received[at + 6] ^ key[0]) & 0xFF) << 8 |
                       ((received[at + 7] ^ key[1]) & 0xFF);
            if (length > 125)
                return 0;
            at += 6 + length;
        }
        return 0;
    }
    QByteArray request;
    QByteArray received;
    int framesAfterUpgrade = 0;

private:
    void onRead() {
        if (upgraded_) {
            received += socket_->readAll();
            ++framesAfterUpgrade;
            return;
        }
        request += socket_->readAll();
        if (!request.contains("\r\n\r\n"))
            return;
        QByteArray key;
        for (const QByteArray& line : request.split('\n'))
            if (line.toLower().startsWith("sec-websocket-key:"))
                key = line.mid(18).trimmed();
        const QByteArray accept =
            QCryptographicHash::hash(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11",
                                     QCryptographicHash::Sha1)
                .toBase64();
        QByteArray reply = "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n"
                           "Connection: Upgrade\r\nSec-WebSocket-Accept: " +
                           accept + "\r\n";
        if (agreeSip_)
            reply += "Sec-WebSocket-Protocol: sip\r\n";
        socket_->write(reply + "\r\n");
        upgraded_ = true;
    }

    bool agreeSip_;
    bool upgraded_ = false;
    QTcpServer server_;
    QTcpSocket* socket_ = nullptr;
};

class WebSocketTransportTest : public ::testing::Test {
protected:
    void open(SilentServer& server) { open(server.url()); }
    void open(const QUrl& url) {
        WebSocketSettings settings;
        settings.url = url;
        settings.httpUserAgent = "Phone/0.1";
        transport = std::make_unique<WebSocketTransport>(settings, clock);
        transport->setEvents({[this](TransportState s, const QString& reason) {
                                  states.push_back(s);
                                  reasons.push_back(reason);
                              },
                              {}});
        transport->open();
    }
    // Runs the event loop (real network I/O) until `done` or five seconds have passed.
    template <class F> bool spinUntil(F done) {
        QElapsedTimer timer;
        timer.start();
        while (!done() && timer.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return done();
    }

    zadi::platform::ManualClock clock;
    std::unique_ptr<WebSocketTransport> transport;
    std::vector<TransportState> states;
    std::vector<QString> reasons;
};

TEST_F(WebSocketTransportTest, UpgradeAsksForSipWithOurUserAgentAndSilenceIsDetectedByPing) {
    SilentServer server(true);
    open(server);
    ASSERT_TRUE(spinUntil([&] { return transport->state() == TransportState::Connected; }));
    const QByteArray request = server.request.toLower();
    EXPECT_TRUE(request.contains("sec-websocket-protocol: sip\r\n")) << request.toStdString();
    EXPECT_TRUE(request.contains("user-agent: phone/0.1\r\n")) << request.toStdString();
    EXPECT_TRUE(transport->send("OPTIONS sip:x SIP/2.0\r\n\r\n"));
    ASSERT_TRUE(spinUntil([&] { return server.framesAfterUpgrade >= 1; }));

    clock.advance(20s); // first ping goes out
    ASSERT_TRUE(spinUntil([&] { return server.framesAfterUpgrade >= 2; }));
    EXPECT_EQ(transport->state(), TransportState::Connected);
    clock.advance(20s); // no pong, nothing else either: the connection is dead
    EXPECT_EQ(transport->state(), TransportState::Disconnected);
    EXPECT_TRUE(reasons.back().contains(QStringLiteral("ping"))) << reasons.back().toStdString();
    EXPECT_FALSE(transport->send("late"));
}

TEST_F(WebSocketTransportTest, ServerWithoutTheSipSubprotocolIsRefused) {
    SilentServer server(false);
    open(server);
    ASSERT_TRUE(spinUntil([&] { return transport->state() == TransportState::Disconnected; }));
    EXPECT_EQ(std::count(states.begin(), states.end(), TransportState::Connected), 0);
    EXPECT_TRUE(reasons.back().contains(QStringLiteral("subprotocol")))
        << reasons.back().toStdString();
}

TEST_F(WebSocketTransportTest, ConnectAttemptThatHangsTimesOut) {
    QTcpServer mute; // accepts TCP but never answers the upgrade
    mute.listen(QHostAddress::LocalHost);
    WebSocketSettings settings;
    settings.url = QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(mute.serverPort()));
    transport = std::make_unique<WebSocketTransport>(settings, clock);
    transport->setEvents({[this](TransportState s, const QString& r) {
                              states.push_back(s);
                              reasons.push_back(r);
                          },
                          {}});
    transport->open();
    spinUntil([&] { return mute.hasPendingConnections(); });
    clock.advance(15s);
    EXPECT_EQ(transport->state(), TransportState::Disconnected);
    EXPECT_TRUE(reasons.back().contains(QStringLiteral("timed out")));
}

// A server that is down refuses the connection: the reason says so, over TLS too, and does not
// blame a server that never answered.
TEST_F(WebSocketTransportTest, ARefusedConnectionIsReportedAsRefused) {
    for (const char* scheme : {"ws", "wss"}) {
        QTcpServer probe; // a port nothing listens on once the probe has closed it
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        const quint16 port = probe.serverPort();
        probe.close();
        reasons.clear();
        open(QUrl(QStringLiteral("%1://127.0.0.1:%2").arg(QLatin1String(scheme)).arg(port)));
        ASSERT_TRUE(spinUntil([&] { return transport->state() == TransportState::Disconnected; }))
            << scheme;
        EXPECT_TRUE(reasons.back().contains(QStringLiteral("refused"), Qt::CaseInsensitive))
            << scheme << ": " << reasons.back().toStdString();
    }
}

// What a server must never send: each ends the connection with a Close of the matching code, and
// nothing of it reaches the SIP layer.
TEST_F(WebSocketTransportTest, ForbiddenFramesCloseTheConnectionWithTheirCode) {
    struct Case {
        QByteArray bytes;
        int code;
        const char* reason;
    };
    const QByteArray options = "OPTIONS sip:201@pbx.test SIP/2.0\r\n\r\n";
    for (const Case& c : {
             // a masked frame (key zero, so the text is readable as it is)
             Case{QByteArray("\x81") + char(0x80 | options.size()) + QByteArray(4, '\0') + options,
                  1002, "masked"},
             // a 1 GiB frame: its header alone is enough to refuse it
             Case{QByteArray("\x81\x7F\0\0\0\0\x40\0\0\0", 10), 1009, "limit"},
         }) {
        SilentServer server(true);
        std::vector<QByteArray> delivered;
        open(server);
        transport->setEvents({[this](TransportState s, const QString& reason) {
                                  states.push_back(s);
                                  reasons.push_back(reason);
                              },
                              [&](const QByteArray& m) { delivered.push_back(m); }});
        ASSERT_TRUE(spinUntil([&] { return transport->state() == TransportState::Connected; }));
        server.send(c.bytes);
        ASSERT_TRUE(spinUntil([&] { return transport->state() == TransportState::Disconnected; }))
            << c.reason;
        EXPECT_TRUE(reasons.back().contains(QLatin1String(c.reason)))
            << reasons.back().toStdString();
        EXPECT_TRUE(delivered.empty());
        ASSERT_TRUE(spinUntil([&] { return server.closeCodeReceived() != 0; })) << c.reason;
        EXPECT_EQ(server.closeCodeReceived(), c.code);
    }
}

} // namespace
