// WebSocketTransport against a minimal in-process WebSocket server that completes the opening
// handshake and then stays silent: shows what the upgrade request carries, that the "sip"
// subprotocol is required, and that a server that stops answering is noticed through pings.

#include "platform/manual_clock.h"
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
    QByteArray request;
    int framesAfterUpgrade = 0;

private:
    void onRead() {
        if (upgraded_) {
            socket_->readAll();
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
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "websocket_transport_test";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance())
            new QCoreApplication(argc, argv);
    }

    void open(SilentServer& server) {
        WebSocketSettings settings;
        settings.url = server.url();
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

} // namespace
