// WebSocketTransport against an in-process wss:// server with a self-signed certificate made for
// the run: which failing certificate is accepted (the pinned one, or any when told to) and what a
// refusal reports, and how a fingerprint written by a user is read.

#include "doubles/manual_clock.h"
#include "sip/transport/certificate_fingerprint.h"
#include "sip/transport/websocket_transport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSslKey>
#include <QWebSocket>
#include <QWebSocketServer>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <gtest/gtest.h>

#include <memory>

using namespace zadi::sip;

namespace {

// Both members hold PEM text, the form QSslCertificate and QSslKey read in TlsServer.
struct Pem {
    QByteArray certificate;
    QByteArray key;
};

QByteArray drain(BIO* bio) {
    char* data = nullptr;
    // The pointer leads into the BIO's own buffer, which is freed with it, so the bytes are copied
    // out.
    const long size = BIO_get_mem_data(bio, &data);
    return QByteArray(data, static_cast<qsizetype>(size));
}

// A self-signed P-256 certificate for CN=localhost, valid for a day.
Pem selfSigned() {
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_EC_gen("P-256"), EVP_PKEY_free);
    std::unique_ptr<X509, decltype(&X509_free)> cert(X509_new(), X509_free);
    // Every certificate gets a new serial number as well as a new key, so two calls never yield
    // the same fingerprint.
    static long serial = 1;
    // The field counts from zero: 2 means X.509 version 3.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial++);
    // Starts a minute in the past, so the certificate is already valid when the first connection
    // checks it.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -60);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 86400);
    X509_set_pubkey(cert.get(), key.get());
    // Points inside the certificate, which keeps ownership; it must not be freed here.
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("localhost"), -1, -1, 0);
    // Issuer equal to subject is what makes the certificate self-signed.
    X509_set_issuer_name(cert.get(), name);
    // Signing comes last because the signature covers every field set above; a later change would
    // invalidate it.
    X509_sign(cert.get(), key.get(), EVP_sha256());
    std::unique_ptr<BIO, decltype(&BIO_free)> certOut(BIO_new(BIO_s_mem()), BIO_free);
    std::unique_ptr<BIO, decltype(&BIO_free)> keyOut(BIO_new(BIO_s_mem()), BIO_free);
    PEM_write_bio_X509(certOut.get(), cert.get());
    // No cipher and no passphrase: the key is written unencrypted, so QSslKey can load it
    // directly.
    PEM_write_bio_PrivateKey(keyOut.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr);
    return {drain(certOut.get()), drain(keyOut.get())};
}

// Accepts WebSocket connections with the "sip" subprotocol over TLS with `pem`.
class TlsServer {
public:
    explicit TlsServer(const Pem& pem)
        : server_(QStringLiteral("pbx"), QWebSocketServer::SecureMode) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setLocalCertificate(QSslCertificate(pem.certificate));
        tls.setPrivateKey(QSslKey(pem.key, QSsl::Ec));
        // The server asks the client for no certificate; only the client's check of the server is
        // under test.
        tls.setPeerVerifyMode(QSslSocket::VerifyNone);
        server_.setSslConfiguration(tls);
        server_.setSupportedSubprotocols({QStringLiteral("sip")});
        // Without a port argument the system picks a free one, which url() reads back. The TLS
        // settings and subprotocol are set before the first client can arrive.
        server_.listen(QHostAddress::LocalHost);
        QObject::connect(&server_, &QWebSocketServer::newConnection, [this] {
            // One signal may stand for several connections, so the queue is emptied. As children
            // of the server, the sockets are deleted with it.
            while (QWebSocket* socket = server_.nextPendingConnection())
                socket->setParent(&server_);
        });
    }
    QUrl url() const {
        // The address is not the certificate's name, localhost, and no authority vouches for the
        // signer, so ordinary verification fails.
        return QUrl(QStringLiteral("wss://127.0.0.1:%1").arg(server_.serverPort()));
    }

private:
    QWebSocketServer server_;
};

// Holds one transport at a time, replaced by each connect(), and the text of its last state
// change. The clock is declared first so that it is destroyed after the transport built with it.
class CertificatePinTest : public ::testing::Test {
protected:
    // Connects to `server` and runs the event loop until the attempt is over.
    TransportState connect(const TlsServer& server, const QByteArray& pin, bool acceptInvalid) {
        WebSocketSettings settings;
        settings.url = server.url();
        settings.pinnedSha256 = pin;
        settings.acceptInvalidCertificates = acceptInvalid;
        transport = std::make_unique<WebSocketTransport>(settings, clock);
        // Set before open(), so that no state change is missed. Each change overwrites reason,
        // leaving the last one's text to examine.
        transport->setEvents({[this](TransportState, const QString& r) { reason = r; }, {}});
        transport->open();
        QElapsedTimer timer;
        timer.start();
        // Client and server share this thread, so processing events drives both ends of the
        // handshake. After five seconds the loop gives up and returns Connecting, which fails
        // either expectation in the caller.
        while (transport->state() == TransportState::Connecting && timer.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return transport->state();
    }

    zadi::platform::ManualClock clock;
    std::unique_ptr<WebSocketTransport> transport;
    QString reason;
};

TEST_F(CertificatePinTest, OnlyThePinnedCertificateIsAcceptedAndARefusalNamesTheOneSeen) {
    const Pem served = selfSigned();
    const QByteArray servedSha = certificateSha256(QSslCertificate(served.certificate));
    // A second call makes a different key and certificate, giving a valid fingerprint that the
    // server never presents.
    const QByteArray otherSha = certificateSha256(QSslCertificate(selfSigned().certificate));
    const QString servedText = fingerprintText(servedSha);
    TlsServer server(served);

    struct Row {
        const char* what;
        QByteArray pin;
        bool acceptInvalid;
        bool connects;
    };
    // The last row sets both options: a pin that doesn't match still refuses the connection,
    // although any certificate would otherwise be accepted.
    const Row rows[] = {
        {"no pin, verification only", {}, false, false},
        {"no pin, any certificate accepted", {}, true, true},
        {"the served certificate pinned", servedSha, false, true},
        {"another certificate pinned", otherSha, false, false},
        {"the pin is narrower than accepting any", otherSha, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const TransportState state = connect(server, row.pin, row.acceptInvalid);
        if (row.connects) {
            EXPECT_EQ(state, TransportState::Connected) << reason.toStdString();
            EXPECT_EQ(transport->refusedCertificateSha256(), QString());
            continue;
        }
        EXPECT_EQ(state, TransportState::Disconnected);
        // Reports the certificate the server presented, not the pinned one, so a user can compare
        // it or pin it.
        EXPECT_EQ(transport->refusedCertificateSha256(), servedText);
        EXPECT_TRUE(reason.startsWith(QStringLiteral("TLS certificate not trusted")))
            << reason.toStdString();
        EXPECT_TRUE(reason.contains(QStringLiteral("SHA-256 ") + servedText))
            << reason.toStdString();
        // With a pin set, the reason names the expected fingerprint as well as the one seen.
        if (!row.pin.isEmpty()) {
            EXPECT_TRUE(reason.contains(fingerprintText(row.pin))) << reason.toStdString();
        }
    }
}

TEST(CertificateFingerprintText, PinsAreReadInTheUsualSpellingsAndShownWithColons) {
    const QByteArray digest =
        QByteArray::fromHex("00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff");
    // 32 bytes become 64 upper-case hex digits with 31 colons between them, 95 characters.
    const QString shown = fingerprintText(digest);
    EXPECT_EQ(shown, QStringLiteral("00:11:22:33:44:55:66:77:88:99:AA:BB:CC:DD:EE:FF:"
                                    "00:11:22:33:44:55:66:77:88:99:AA:BB:CC:DD:EE:FF"));
    // Accepted as shown, in lower case, without colons, and with blanks for colons plus a leading
    // blank.
    for (const QString& written :
         {shown, shown.toLower(), QString(shown).remove(QLatin1Char(':')),
          QStringLiteral(" ") + QString(shown).replace(QLatin1Char(':'), QLatin1Char(' '))})
        EXPECT_EQ(parseSha256Fingerprint(written), digest) << written.toStdString();
    // Dropping three characters leaves 31 bytes and adding ":00" makes 33; both are refused. The
    // last entry starts with U+0660, a digit to Unicode but not a hex digit, so a check by
    // character class alone would let it in.
    for (const QString& bad :
         {QString(), shown.left(shown.size() - 3), shown + QStringLiteral(":00"),
          QString(shown).replace(0, 1, QStringLiteral("g")),
          QStringLiteral("sha256 Fingerprint=") + shown,
          QString(shown).replace(0, 1, QStringLiteral("\u0660"))})
        EXPECT_FALSE(parseSha256Fingerprint(bad).has_value()) << bad.toStdString();
}

} // namespace
