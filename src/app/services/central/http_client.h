#pragma once
// One HTTP/1.1 exchange on a connection of its own (HTTPS, or plain HTTP for the fallback
// gateway), bounded in time and size: a limit on getting connected, a deadline for the whole
// exchange, and the reply read within the limits of http::ReplyReader. Nothing is kept between
// exchanges and nothing is sent twice.

#include "app/services/central/http_reply_reader.h"
#include "platform/clock.h"

#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <optional>
#include <stdexcept>
#include <utility>

namespace zadi::app {

struct HttpRequest {
    QByteArray method = "POST";
    QUrl url;
    QList<std::pair<QByteArray, QByteArray>> headers;
    std::optional<QByteArray> jsonBody;
    // Until the connection (and TLS) is up.
    platform::Duration connectTimeout{10'000};
    // The whole exchange, from its start to the last byte of the reply: a slow, dripping or
    // endless server never holds a request longer.
    platform::Duration deadline{30'000};
    // A request the server may have acted on: when the connection closes before a reply, the
    // exchange counts as not having reached the server (it is never sent a second time).
    bool sendOnce = false;
};

struct HttpReply {
    int status = 0;
    QByteArray body;
};

// Why an exchange failed. `text` is one Portuguese sentence (or the TLS layer's description).
class HttpFailure : public std::runtime_error {
public:
    enum class Kind {
        Unreachable,   // name resolution, refused or unreachable connection, connection limit
        ClosedUnheard, // the connection closed before any byte of a reply
        TimedOut,      // the deadline passed
        Refused,       // the reply passed a limit or was no readable HTTP
        Other,         // TLS and everything else
    };
    HttpFailure(Kind kind, const std::string& text)
        : std::runtime_error(text)
        , kind_(kind) {}
    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

struct HttpClientSettings {
    platform::Clock* clock = nullptr;
    // Certificate authorities trusted besides the system's.
    QList<QSslCertificate> extraCaCertificates;
    http::ReplyLimits limits;
};

// Runs `request`; raises HttpFailure.
QCoro::Task<HttpReply> runHttpExchange(HttpRequest request, HttpClientSettings settings);

} // namespace zadi::app
