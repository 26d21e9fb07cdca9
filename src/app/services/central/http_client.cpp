/*
 * Carries one HTTP request over a socket of its own and hands the outcome to a waiting coroutine.
 * runHttpExchange() keeps an Exchange in its frame: start() checks the request, arms two timers
 * and connects, up() writes the request, and readAvailable() feeds what arrives to the
 * ReplyReader. Socket signals, timers and the reader all end in succeed() or fail(), which record
 * the outcome and call stop(). finished_ is the gate they share: the first outcome stands and
 * later events change nothing.
 */
#include "http_client.h"

#include "platform/app_clock.h"

#include <QCoreApplication>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpSocket>

#include <algorithm>
#include <coroutine>
#include <memory>

namespace zadi::app {

namespace {

// What Qt keeps unread of a connection, and what is read of it at a time.
constexpr qint64 kSocketBuffer = 64 << 10;
constexpr qint64 kReadPiece = 16 << 10;

const QByteArray jsonContentType = "application/json; charset=utf-8";

// Asked only while the connection is not up yet: these errors become the plain no-connection
// message, while others, a failed TLS handshake among them, keep their own text.
bool isUnreachable(QAbstractSocket::SocketError error) {
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
    case QAbstractSocket::HostNotFoundError:
    case QAbstractSocket::SocketTimeoutError:
    case QAbstractSocket::NetworkError:
    case QAbstractSocket::TemporaryError:
    case QAbstractSocket::ProxyConnectionRefusedError:
    case QAbstractSocket::ProxyNotFoundError:
    case QAbstractSocket::ProxyConnectionTimeoutError:
        return true;
    default:
        return false;
    }
}

bool hasLineBreak(const QByteArray& text) {
    return text.contains('\r') || text.contains('\n');
}

// The request as it goes on the wire: one exchange, then the connection closes.
QByteArray requestBytes(const HttpRequest& request) {
    QByteArray target =
        request.url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
    if (target.isEmpty())
        target = "/";
    QByteArray host = request.url.host(QUrl::FullyEncoded).toUtf8();
    // QUrl gives an IPv6 host without brackets; they keep its colons apart from the port's, so
    // "::1" with port 8090 becomes "[::1]:8090".
    if (host.contains(':'))
        host = '[' + host + ']';
    if (request.url.port() != -1)
        host += ':' + QByteArray::number(request.url.port());

    // The encodings offered are those ReplyReader can decode, and Connection: close lets a reply
    // without a length end with the connection.
    QByteArray bytes = request.method + ' ' + target + " HTTP/1.1\r\nHost: " + host +
                       "\r\nUser-Agent: Quorvix-Zadi\r\nAccept: application/json"
                       "\r\nAccept-Encoding: gzip, deflate\r\nConnection: close\r\n";
    const QByteArray body = request.jsonBody.value_or(QByteArray());
    if (request.jsonBody)
        bytes += "Content-Type: " + jsonContentType + "\r\n";
    // A POST without a body still states length 0, while a GET without one sends no length at all.
    if (request.jsonBody || request.method != "GET")
        bytes += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    for (const auto& [name, value] : request.headers)
        bytes += name + ": " + value + "\r\n";
    return bytes + "\r\n" + body;
}

// One exchange on its own socket, driven by the socket's signals and two timers; a coroutine
// waits for it to finish.
class Exchange final : public QObject {
public:
    // reader_ takes its limits from settings_, so settings_ must stay declared before it: members
    // are built in declaration order.
    Exchange(HttpRequest request, HttpClientSettings settings)
        : request_(std::move(request))
        , settings_(std::move(settings))
        , reader_(settings_.limits) {}
    ~Exchange() override {
        waiter_ = {}; // a coroutine destroyed while it waits is not resumed
        stop();
    }

    // Called once, before finished() is awaited. A request refused here has already finished, so
    // await_ready() returns true and the coroutine goes on without suspending.
    void start();

    // co_await: resumes once the exchange has finished, from the event loop.
    struct Finished {
        Exchange& exchange;
        bool await_ready() const noexcept { return exchange.finished_; }
        // There is room for one waiter; a second co_await would replace the first.
        void await_suspend(std::coroutine_handle<> waiter) { exchange.waiter_ = waiter; }
        void await_resume() const noexcept {}
    };
    Finished finished() { return Finished{*this}; }

    // After it has finished: the reply, or the failure to raise.
    std::optional<HttpReply> reply;
    std::optional<HttpFailure> failure;

private:
    platform::Clock& clock() { return settings_.clock ? *settings_.clock : platform::appClock(); }
    void up();
    void readAvailable();
    void closed();
    void socketError(QAbstractSocket::SocketError error);
    void succeed();
    void fail(HttpFailure::Kind kind, const QString& text);
    void stop();

    HttpRequest request_;
    HttpClientSettings settings_;
    http::ReplyReader reader_;
    std::unique_ptr<QTcpSocket> socket_;
    platform::TimerHandle connectLimit_;
    platform::TimerHandle deadline_;
    QString tlsErrors_;
    bool up_ = false;
    bool finished_ = false;
    std::coroutine_handle<> waiter_;
};

void Exchange::start() {
    const QString scheme = request_.url.scheme();
    const bool tls = scheme == QLatin1String("https");
    if (!tls && scheme != QLatin1String("http")) {
        fail(HttpFailure::Kind::Other, QStringLiteral("Endereço não suportado: ") + scheme);
        return;
    }
    if (hasLineBreak(request_.method) ||
        std::any_of(request_.headers.cbegin(), request_.headers.cend(), [](const auto& h) {
            return hasLineBreak(h.first) || hasLineBreak(h.second);
        })) {
        // A line break would end the header and start another that the server would obey.
        fail(HttpFailure::Kind::Other, QStringLiteral("Pedido com quebra de linha num cabeçalho."));
        return;
    }

    // Armed before connecting, so it also covers name lookup and handshake; whichever of the two
    // timers fires first decides the kind of failure.
    deadline_ = clock().singleShot(request_.deadline, [this] {
        fail(HttpFailure::Kind::TimedOut, QStringLiteral("O servidor não respondeu a tempo."));
    });
    connectLimit_ = clock().singleShot(request_.connectTimeout, [this] {
        fail(HttpFailure::Kind::Unreachable, QStringLiteral("Sem conexão com o servidor."));
    });

    const quint16 port = quint16(request_.url.port(tls ? 443 : 80));
    if (tls) {
        auto* socket = new QSslSocket;
        socket_.reset(socket);
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        if (!settings_.extraCaCertificates.isEmpty())
            configuration.addCaCertificates(settings_.extraCaCertificates);
        socket->setSslConfiguration(configuration);
        // Waiting for encrypted instead of connected keeps the connection limit running through
        // the handshake and holds the request back until the handshake has succeeded.
        connect(socket, &QSslSocket::encrypted, this, &Exchange::up);
        // Nothing here ignores the errors, so the handshake still fails; the texts, joined as "A;
        // B", are kept for the failure that follows.
        connect(socket, &QSslSocket::sslErrors, this, [this](const QList<QSslError>& errors) {
            for (const QSslError& error : errors)
                tlsErrors_ +=
                    (tlsErrors_.isEmpty() ? QString() : QStringLiteral("; ")) + error.errorString();
        });
    } else {
        socket_ = std::make_unique<QTcpSocket>();
        connect(socket_.get(), &QTcpSocket::connected, this, &Exchange::up);
    }
    socket_->setReadBufferSize(kSocketBuffer);
    connect(socket_.get(), &QAbstractSocket::readyRead, this, &Exchange::readAvailable);
    connect(socket_.get(), &QAbstractSocket::disconnected, this, &Exchange::closed);
    connect(socket_.get(), &QAbstractSocket::errorOccurred, this, &Exchange::socketError);
    // The host given here is also the name the server's certificate is checked against.
    if (tls)
        static_cast<QSslSocket*>(socket_.get())->connectToHostEncrypted(request_.url.host(), port);
    else
        socket_->connectToHost(request_.url.host(), port);
}

void Exchange::up() {
    up_ = true;
    connectLimit_.cancel();
    socket_->write(requestBytes(request_));
}

void Exchange::readAvailable() {
    // With 40 KiB waiting, the rounds take 16, 16 and 8 KiB. finished_ is tested each time because
    // succeed() and fail() drop the connection inside the loop.
    while (!finished_ && socket_->bytesAvailable() > 0) {
        const QByteArray piece = socket_->read(kReadPiece);
        switch (reader_.read(std::string_view(piece.constData(), std::size_t(piece.size())))) {
        case http::ReplyReader::State::Reading:
            break;
        case http::ReplyReader::State::Done:
            succeed();
            break;
        case http::ReplyReader::State::Failed:
            fail(HttpFailure::Kind::Refused, QString::fromStdString(reader_.failureText()));
            break;
        }
    }
}

void Exchange::closed() {
    if (finished_)
        return;
    // Bytes may still be buffered when the connection ends, and they can complete the reply; only
    // after them may the reader be told of the close.
    readAvailable();
    if (finished_)
        return;
    if (!up_) {
        fail(HttpFailure::Kind::Other, tlsErrors_.isEmpty() ? socket_->errorString() : tlsErrors_);
        return;
    }
    // The close is a proper end only for a body without a stated length. Otherwise a reply already
    // begun counts as Refused, and silence as ClosedUnheard.
    if (reader_.close() == http::ReplyReader::State::Done)
        succeed();
    else
        fail(reader_.started() ? HttpFailure::Kind::Refused : HttpFailure::Kind::ClosedUnheard,
             QString::fromStdString(reader_.failureText()));
}

void Exchange::socketError(QAbstractSocket::SocketError error) {
    if (finished_)
        return;
    // The request asked for the connection to be closed, so the server's closing is the expected
    // end, judged by closed().
    if (error == QAbstractSocket::RemoteHostClosedError && up_) {
        closed();
        return;
    }
    if (!up_ && isUnreachable(error)) {
        fail(HttpFailure::Kind::Unreachable, QStringLiteral("Sem conexão com o servidor."));
        return;
    }
    fail(HttpFailure::Kind::Other, tlsErrors_.isEmpty() ? socket_->errorString() : tlsErrors_);
}

void Exchange::succeed() {
    reply = HttpReply{reader_.status(), QByteArray::fromStdString(reader_.body())};
    stop();
}

void Exchange::fail(HttpFailure::Kind kind, const QString& text) {
    if (finished_)
        return;
    failure.emplace(kind, text.toStdString());
    stop();
}

// Ends the exchange at once: no timer fires, no signal of the socket arrives any more, and the
// connection is dropped. The waiting coroutine resumes from the event loop, where destroying
// this exchange and its socket is safe.
void Exchange::stop() {
    if (finished_)
        return;
    finished_ = true;
    connectLimit_.cancel();
    deadline_.cancel();
    if (socket_) {
        // Must come before abort(), whose disconnected signal would otherwise call closed() in the
        // middle of stopping.
        socket_->disconnect(this);
        socket_->abort();
    }
    // Taking the handle out of waiter_ means it is resumed once; it is empty when start() failed
    // before anyone waited.
    if (const std::coroutine_handle<> waiter = std::exchange(waiter_, {}))
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [waiter] { waiter.resume(); }, Qt::QueuedConnection);
}

} // namespace

// Arguments are taken by value because the coroutine goes on after the caller's expression has
// ended.
QCoro::Task<HttpReply> runHttpExchange(HttpRequest request, HttpClientSettings settings) {
    Exchange exchange(std::move(request), std::move(settings));
    exchange.start();
    co_await exchange.finished();
    if (exchange.failure)
        throw *exchange.failure;
    co_return std::move(*exchange.reply);
}

} // namespace zadi::app
