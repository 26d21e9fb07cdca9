/*
 * Drives one SIP line over a WebSocket: it opens the transport, keeps the line registered, and
 * routes incoming messages to subscriptions, calls or request handlers. start() checks the
 * settings and builds the stack from transactions up to registration, and the other methods work
 * on that stack through d_. Two events steer it afterwards: a transport state change triggers
 * registering or a reconnect with growing waits, and a registration state change triggers call
 * recovery, the mailbox subscription or a retry. The flags wantRegistered and stopping are checked
 * again in the delayed steps, so a timer set earlier does nothing once the user has changed
 * course.
 */
#include "sip/ua/user_agent.h"

#include "platform/clock.h"
#include "platform/debug_log.h"
#include "sip/call/call.h"
#include "sip/call/call_registry.h"
#include "sip/core/allowed_methods.h"
#include "sip/core/endpoint.h"
#include "sip/core/reconnect_queue.h"
#include "sip/core/transaction_layer.h"
#include "sip/message/message.h"
#include "sip/transport/certificate_fingerprint.h"
#include "sip/transport/websocket_transport.h"
#include "sip/ua/reconnect_backoff.h"
#include "sip/ua/registration.h"
#include "sip/ua/subscription.h"

#include <QUuid>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <unordered_map>

namespace zadi::sip {
namespace {

// Fixed input of the name-based instance id built in start(). Another value here would give every
// line without a configured instanceId a new identity.
const QUuid kInstanceNamespace = QUuid::fromString(u"{8c6f0a4e-5d1b-4e7a-9a57-2f1f3c6d9b10}");
// The longest stop() waits for a REGISTER already on its way before it closes the connection
// anyway.
constexpr platform::Duration kCloseGrace = std::chrono::seconds(2);
// A connection that lasted this long worked, whether or not a registration went through it.
constexpr auto kConnectionHeld = std::chrono::seconds(30);
// A message-summary subscription the server ended for a passing reason is tried again after
// this long (not at once: a server that ends every subscription must not make us loop).
constexpr platform::Duration kMessageSummaryRetry = std::chrono::seconds(30);
constexpr std::string_view kMessageSummary = "message-summary";

std::string text(const QString& value) {
    return value.toStdString();
}

void log(const std::string& line) {
    platform::debugLog(QString::fromStdString("SIP: " + line));
}

// A part of a received message for a log line: escaped and cut short.
std::string shown(std::string_view received) {
    return platform::logValue(received).toStdString();
}

// Whether a message-summary subscription that ended this way is worth starting again while the
// connection lasts: not when the server refused it or said there is nothing to watch.
bool passingEnd(const std::string& reason) {
    // The reason is either a status line or a word from the server. "503 Service Unavailable"
    // starts with a digit, atoi reads 503 and the result is true; "403 Forbidden" gives false. The
    // empty check has to come first because front() needs at least one character.
    if (reason.empty())
        return false;
    // The cast matters: isdigit is undefined for a negative char, which a non-ASCII byte can be.
    if (std::isdigit(static_cast<unsigned char>(reason.front()))) {
        const int code = std::atoi(reason.c_str());
        return code == 408 || code == 480 || (code >= 500 && code < 600);
    }
    // These texts must match exactly, so a reason not listed here counts as a refusal.
    return reason == "expired" || reason == "terminated" || reason == "terminated: timeout" ||
           reason == "terminated: deactivated" || reason == "terminated: probation" ||
           reason == "terminated: giveup";
}

} // namespace

std::optional<std::string> targetUri(const QString& target, const QString& domain) {
    const QString trimmed = target.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    std::string candidate;
    const QString lower = trimmed.toLower();
    if (lower.startsWith(QLatin1String("sip:")) || lower.startsWith(QLatin1String("sips:")))
        candidate = text(trimmed);
    else if (trimmed.contains(QLatin1Char(':')))
        return std::nullopt; // another scheme (tel:, http:) is no SIP target
    else if (trimmed.contains(QLatin1Char('@')))
        candidate = "sip:" + text(trimmed);
    else
        candidate = "sip:" + text(trimmed) + "@" + text(domain);
    // Whatever reaches a header must be one plain URI: no blanks, brackets or line breaks.
    if (candidate.find_first_of(" \t\r\n<>\",") != std::string::npos)
        return std::nullopt;
    // The parsed form is checked and written back, so callers get the parser's spelling and not
    // the typed one. A URI that carries its own header fields is refused, since those would let a
    // dialled target add to the request.
    auto uri = parseUri(candidate);
    if (!uri || !uri->isSip() || uri->host.empty() || !uri->headers.empty())
        return std::nullopt;
    return uri->toString();
}

// Declaration order counts here. Members are destroyed from the bottom up, so the registration,
// subscriptions and calls go before the endpoint they refer to, and the endpoint goes before the
// transactions. random must stay above both backoffs, which are constructed from it.
struct UserAgent::Private {
    Private(platform::Clock& c, RandomSource r, TransportFactory t)
        : clock(c)
        , random(std::move(r))
        , transports(std::move(t))
        , backoff(random)
        , registerBackoff(random) {}

    platform::Clock& clock;
    RandomSource random;
    TransportFactory transports;
    UserAgentSettings settings;
    // Spaces out attempts to open the transport; registerBackoff further down counts separately,
    // for REGISTERs on a connection that stays up.
    ReconnectBackoff backoff;
    // When the current connection came up; unset while there is none.
    std::optional<platform::SteadyTime> connectedAt;
    std::unique_ptr<Transport> transport;
    std::unique_ptr<TransactionLayer> transactions;
    std::unique_ptr<ReconnectQueue> reconnectQueue;
    std::unique_ptr<Endpoint> endpoint;
    std::unique_ptr<Registration> registration;
    std::map<SubscriptionId, std::unique_ptr<Subscription>> subscriptions;
    // Finds the subscription of a NOTIFY by its Call-ID, however many there are.
    std::unordered_map<std::string, SubscriptionId> subscriptionsByCallId;
    // Set by the termination callbacks and cleared by purgeEndedSubscriptions(), which can thus
    // skip the walk through the map for messages that arrive when nothing has ended.
    bool subscriptionEnded = false;
    // Keyed by method name. A method found here that is not among the built-in ones is also
    // advertised by allowList().
    std::map<std::string, RequestHandler> handlers;
    MediaSessionFactory mediaFactory;
    std::unique_ptr<CallRegistry> calls;
    SubscriptionId nextSubscription = 1;
    // The message-summary subscription of the account (0 when none is under way); refused
    // ones are not asked for again before the next connection.
    SubscriptionId messageSummary = 0;
    bool messageSummaryRefused = false;
    platform::TimerHandle messageSummaryRetry;
    bool started = false;
    bool stopping = false;
    bool wantRegistered = false;
    platform::TimerHandle reconnect;
    // Retries a registration that failed for a passing reason while the connection stayed up.
    ReconnectBackoff registerBackoff;
    platform::TimerHandle registerRetry;
    platform::TimerHandle closeDeadline;
};

UserAgent::UserAgent(platform::Clock& clock, RandomSource random, TransportFactory transports,
                     QObject* parent)
    : QObject(parent)
    , d_(std::make_unique<Private>(clock, std::move(random), std::move(transports))) {
    // Without a factory from the caller, connections are WebSockets. The lambda keeps a reference
    // to the clock, which therefore has to outlive the agent.
    if (!d_->transports) {
        d_->transports = [&clock](const UserAgentSettings& s) -> std::unique_ptr<Transport> {
            WebSocketSettings ws;
            ws.url = s.wsUrl;
            ws.httpUserAgent = s.httpUserAgent;
            ws.acceptInvalidCertificates = s.acceptInvalidCertificates;
            // start() has already refused a pin that is filled in but can't be parsed, so the
            // fallback is taken only when the setting is blank.
            ws.pinnedSha256 = parseSha256Fingerprint(s.pinnedCertificateSha256).value_or("");
            return std::make_unique<WebSocketTransport>(ws, clock);
        };
    }
}

UserAgent::~UserAgent() {
    // Calls, subscriptions and the registration are destroyed while the endpoint, transactions and
    // transport still exist. The transport's callbacks capture this, so they are taken away before
    // the transport itself goes.
    d_->calls.reset();
    d_->subscriptions.clear();
    d_->registration.reset();
    if (d_->transport)
        d_->transport->setEvents({});
}

// Returns nothing on success and the error text otherwise. Every check runs before d_ is changed,
// so a refused start leaves the agent as it was and can be repeated with better settings. After a
// success, further calls are refused, even after stop().
std::optional<QString> UserAgent::start(const UserAgentSettings& settings) {
    if (d_->started)
        return QStringLiteral("user agent already started");
    const QString scheme = settings.wsUrl.scheme().toLower();
    if (!settings.wsUrl.isValid() || settings.wsUrl.host().isEmpty() ||
        (scheme != QLatin1String("ws") && scheme != QLatin1String("wss")))
        return QStringLiteral("invalid WebSocket URL: ") + settings.wsUrl.toString();
    auto aor = parseUri(text(settings.sipUri.trimmed()));
    if (!aor || !aor->isSip() || aor->user.empty() || aor->host.empty())
        return QStringLiteral("invalid SIP address: ") + settings.sipUri;
    if (settings.authUser.trimmed().isEmpty())
        return QStringLiteral("missing authorization user");
    if (!settings.pinnedCertificateSha256.trimmed().isEmpty() &&
        !parseSha256Fingerprint(settings.pinnedCertificateSha256))
        return QStringLiteral("invalid pinned certificate: 64 hex digits of a SHA-256 expected");
    // These texts end up in header lines, where a line break would begin a new header.
    for (const QString& field : {settings.displayName, settings.userAgent, settings.authUser})
        if (field.contains(QLatin1Char('\r')) || field.contains(QLatin1Char('\n')))
            return QStringLiteral("line break in a header value");

    d_->settings = settings;
    d_->started = true;
    // Done before the stack exists, so the log knows the password before any request is built from
    // it.
    platform::DebugLog::registerSecret(settings.password);

    Identity identity;
    identity.aor = aor->toString();
    identity.domain = aor->host;
    identity.displayName = text(settings.displayName);
    identity.authUser = text(settings.authUser.trimmed());
    identity.password = text(settings.password);
    identity.userAgent = text(settings.userAgent);
    // The Via transport follows the URL scheme. The Via host and the Contact are random names
    // under .invalid, a domain that never resolves: the client has no address to be reached at,
    // and requests for it come back over the WebSocket. They are made once per start, so a
    // reconnect registers the same Contact.
    identity.viaTransport = scheme == QLatin1String("wss") ? "WSS" : "WS";
    identity.viaHost = randomToken(d_->random, 12).toStdString() + ".invalid";
    identity.contactUri = "sip:" + randomToken(d_->random, 8).toStdString() + "@" +
                          randomToken(d_->random, 12).toStdString() + ".invalid;transport=ws";
    // A name-based UUID gives the same result for the same address, so the line keeps its instance
    // id across restarts without storing it.
    QString instance = settings.instanceId;
    if (instance.isEmpty())
        instance = QStringLiteral("urn:uuid:") +
                   QUuid::createUuidV5(kInstanceNamespace, QString::fromStdString(identity.aor))
                       .toString(QUuid::WithoutBraces);
    identity.instanceId = text(instance);

    // From here on each object takes references to the ones made before it, so the order can't be
    // changed freely: transactions, then the endpoint, then calls and registration.
    d_->transactions = std::make_unique<TransactionLayer>(
        d_->clock, [this](const std::string& wire) { return sendWire(wire); });
    // The transport is created further down, hence the null check. The state is read anew on each
    // question and not remembered.
    d_->reconnectQueue = std::make_unique<ReconnectQueue>(*d_->transactions, d_->clock, [this] {
        return d_->transport && d_->transport->state() == TransportState::Connected;
    });
    d_->endpoint =
        std::make_unique<Endpoint>(std::move(identity), d_->clock, d_->random, *d_->transactions);
    d_->calls =
        std::make_unique<CallRegistry>(*this, *d_->endpoint, d_->mediaFactory, *d_->reconnectQueue,
                                       [this](Call* call) { emit newCall(call); });
    d_->registration = std::make_unique<Registration>(
        *d_->endpoint, settings.registerExpires,
        [this](RegistrationState state, const std::string& cause) {
            // The agent reacts before the signal goes out, so a slot already finds the retry timer
            // and the mailbox subscription in their new state.
            onRegistrationState(state);
            emit registrationStateChanged(state, QString::fromStdString(cause));
        });
    d_->wantRegistered = settings.registerAtStart;

    // Opened last, with the events set first: a state reported straight from open() then finds
    // every object that onTransportState() uses.
    d_->transport = d_->transports(d_->settings);
    d_->transport->setEvents(
        {[this](TransportState state, const QString& reason) { onTransportState(state, reason); },
         [this](const QByteArray& bytes) { onMessage(bytes); }});
    d_->transport->open();
    return std::nullopt;
}

// True means the wish was accepted, not that the line is registered. While the transport is still
// connecting nothing is sent here, because wantRegistered makes onTransportState() register once
// the connection is up.
bool UserAgent::registerNow() {
    if (!d_->started || d_->stopping)
        return false;
    d_->wantRegistered = true;
    if (d_->transport->state() == TransportState::Connected) {
        d_->registration->registerNow();
    } else if (d_->transport->state() != TransportState::Connecting) {
        // The user asks now, so the rest of the backoff wait is dropped. Without the cancel the
        // timer would open the transport a second time.
        d_->reconnect.cancel();
        d_->transport->open();
    }
    return true;
}

void UserAgent::unregister() {
    if (!d_->started)
        return;
    // Cleared first: the mailbox subscription ended below is then not scheduled again by
    // onMessageSummaryEnded().
    d_->wantRegistered = false;
    d_->messageSummaryRetry.cancel();
    if (d_->messageSummary != 0)
        unsubscribe(d_->messageSummary);
    // The callback may run after stop() has been called. In that case the answer stop() was
    // waiting for has arrived, and the connection closes at once instead of after the full grace
    // time.
    d_->registration->unregister([this] {
        if (d_->stopping)
            closeNow();
    });
}

// Does not remove the bindings itself; a caller who wants that calls unregister() first and then
// stop(). Calls are hung up before the transport closes, while it can still carry their requests.
void UserAgent::stop() {
    if (!d_->started || d_->stopping)
        return;
    d_->stopping = true;
    d_->wantRegistered = false;
    d_->reconnect.cancel();
    d_->calls->hangupAll();
    if (d_->registration->inProgress() && d_->transport->state() == TransportState::Connected) {
        // Let a removal of bindings already on the wire be answered first.
        d_->closeDeadline = d_->clock.singleShot(kCloseGrace, [this] { closeNow(); });
        return;
    }
    closeNow();
}

// Reached from stop(), from the grace timer or from the end of unregister(), whichever comes
// first. Cancelling the deadline and checking the state make a later call harmless.
void UserAgent::closeNow() {
    d_->closeDeadline.cancel();
    d_->reconnect.cancel();
    const auto state = d_->transport->state();
    if (state == TransportState::Connecting || state == TransportState::Connected)
        d_->transport->close();
}

// Returns 0 when refused, which can't be mistaken for a subscription since ids start at 1.
SubscriptionId UserAgent::subscribe(const QString& target, const QString& event) {
    if (!d_->started || d_->stopping || d_->transport->state() != TransportState::Connected) {
        log("SUBSCRIBE refused: not connected");
        return 0;
    }
    auto uri = targetUri(target, QString::fromStdString(d_->endpoint->identity().domain));
    auto package = parseEvent(text(event.trimmed()));
    if (!uri || !package || package->package.empty()) {
        log("SUBSCRIBE refused: unusable target or event package");
        return 0;
    }
    // Only read here, because the callbacks need the id before the subscription exists.
    // startSubscription() takes the same number and advances the counter, so no other subscription
    // may be started between the two.
    const SubscriptionId id = d_->nextSubscription;
    auto notified = [this, id,
                     event = QString::fromStdString(package->package)](const Message& notify) {
        const QString type =
            QString::fromUtf8(notify.header("Content-Type").value_or("").data(),
                              static_cast<int>(notify.header("Content-Type").value_or("").size()));
        // QByteArray makes its own copy here, so a slot may keep the body after the message is
        // gone.
        const auto body = notify.body();
        emit notifyReceived(id, event, QByteArray(body.data(), static_cast<qsizetype>(body.size())),
                            type);
    };
    auto terminated = [this, id](const std::string& reason) {
        // Only marks the end. This callback runs from inside the subscription, and erasing it here
        // would destroy the object while its own method is still running.
        d_->subscriptionEnded = true;
        emit subscriptionTerminated(id, QString::fromStdString(reason));
    };
    return startSubscription(*uri, package->package, notified, terminated);
}

// Shared by subscribe() and the mailbox subscription. Both maps are filled before start(), so a
// callback made during start() already finds its entry. The raw pointer stays valid after the
// move, which passes on ownership but leaves the object in place.
SubscriptionId
UserAgent::startSubscription(const std::string& uri, const std::string& package,
                             std::function<void(const Message& notify)> notified,
                             std::function<void(const std::string& reason)> terminated) {
    const SubscriptionId id = d_->nextSubscription++;
    auto subscription = std::make_unique<Subscription>(
        *d_->endpoint, uri, package, d_->settings.subscribeExpires,
        Subscription::Events{std::move(notified), std::move(terminated)});
    Subscription* raw = subscription.get();
    d_->subscriptionsByCallId.emplace(raw->callId(), id);
    d_->subscriptions.emplace(id, std::move(subscription));
    raw->start();
    return id;
}

// May be called at any time: it does nothing unless the setting is on, the line is registered on a
// live connection, and no mailbox subscription is under way or refused.
void UserAgent::watchMessageSummary() {
    if (!d_->settings.watchMessageSummary || d_->messageSummary != 0 || d_->messageSummaryRefused ||
        d_->stopping || !d_->wantRegistered ||
        d_->transport->state() != TransportState::Connected ||
        d_->registration->state() != RegistrationState::Registered)
        return;
    d_->messageSummaryRetry.cancel();
    d_->messageSummary = startSubscription(
        d_->endpoint->identity().aor, std::string(kMessageSummary),
        [this](const Message& notify) {
            // A NOTIFY without a body only reports the subscription's state, so it is not passed
            // to the parser, which would log it as ignored.
            if (!notify.body().empty())
                takeMessageSummary(notify.body());
        },
        [this](const std::string& reason) {
            d_->subscriptionEnded = true;
            onMessageSummaryEnded(reason);
        });
}

void UserAgent::onMessageSummaryEnded(const std::string& reason) {
    // Reset before anything else, because watchMessageSummary() refuses to start while this is not
    // 0.
    d_->messageSummary = 0;
    // A lost connection is followed by a new registration, and that subscribes again.
    if (d_->stopping || !d_->wantRegistered || d_->transport->state() != TransportState::Connected)
        return;
    if (!passingEnd(reason)) {
        log("message-summary not watched until the next connection: " + shown(reason));
        // Holds until onTransportState() clears it on the next connection; registration refreshes
        // in between don't ask again.
        d_->messageSummaryRefused = true;
        return;
    }
    d_->messageSummaryRetry =
        d_->clock.singleShot(kMessageSummaryRetry, [this] { watchMessageSummary(); });
}

// Tells whether the body could be read. takeUnsolicitedNotify() turns that into a 200 or a 400.
bool UserAgent::takeMessageSummary(std::string_view body) {
    auto summary = parseMessageSummary(body);
    if (!summary) {
        log("message-summary body ignored: " + summary.error().reason);
        return false;
    }
    emit messageSummaryReceived(*summary);
    return true;
}

// Many servers send the mailbox state out of any subscription (an unsolicited NOTIFY).
bool UserAgent::takeUnsolicitedNotify(const Message& request) {
    // True means the request has been answered here; false leaves it to onRequest(), which tries
    // the calls and then answers 481.
    if (!d_->settings.watchMessageSummary)
        return false;
    // A To tag would place the NOTIFY inside a dialog, so only one without a tag counts as
    // unsolicited.
    auto to = request.to();
    auto event = parseEvent(request.header("Event").value_or(""));
    if (!to || !to->tag().empty() || !event || event->package != kMessageSummary)
        return false;
    answer(request, takeMessageSummary(request.body()) ? 200 : 400);
    return true;
}

// An unknown id is ignored. The entry stays in the map after this call, until the subscription has
// ended and a later message triggers the purge.
void UserAgent::unsubscribe(SubscriptionId id) {
    auto it = d_->subscriptions.find(id);
    if (it != d_->subscriptions.end())
        it->second->unsubscribe();
}

void UserAgent::setMediaFactory(MediaSessionFactory factory) {
    d_->mediaFactory = std::move(factory);
}

// Returns null when refused, with the cause in the log. The media factory has to be set
// beforehand.
Call* UserAgent::call(const QString& target, const media::AudioConstraints& constraints) {
    if (!d_->started || d_->stopping || d_->transport->state() != TransportState::Connected) {
        log("call refused: not connected");
        return nullptr;
    }
    auto uri = targetUri(target, QString::fromStdString(d_->endpoint->identity().domain));
    if (!uri || !d_->mediaFactory) {
        log(uri ? "call refused: no media" : "call refused: unusable target");
        return nullptr;
    }
    return d_->calls->place(*uri, constraints);
}

std::vector<Call*> UserAgent::calls() const {
    return d_->calls ? d_->calls->calls() : std::vector<Call*>{};
}

// An empty handler removes the one set for the method, which brings back the default answer in
// onRequest().
void UserAgent::setRequestHandler(const std::string& method, RequestHandler handler) {
    if (handler)
        d_->handlers[method] = std::move(handler);
    else
        d_->handlers.erase(method);
}

const UserAgentSettings& UserAgent::settings() const {
    return d_->settings;
}

// Can be asked before start(), when there is no registration yet; the two getters below check the
// transport in the same way.
RegistrationState UserAgent::registrationState() const {
    return d_->registration ? d_->registration->state() : RegistrationState::None;
}

TransportState UserAgent::transportState() const {
    return d_->transport ? d_->transport->state() : TransportState::None;
}

QString UserAgent::refusedCertificateSha256() const {
    return d_->transport ? d_->transport->refusedCertificateSha256() : QString();
}

// The way out for the transaction layer and for replies to malformed messages. False means there
// was no transport or it did not take the bytes.
bool UserAgent::sendWire(const std::string& wire) {
    return d_->transport && d_->transport->send(QByteArray::fromStdString(wire));
}

void UserAgent::onTransportState(TransportState state, const QString& reason) {
    switch (state) {
    case TransportState::Connected:
        // The waits start again only once this connection proves itself (a registration
        // accepted, or time): a server that drops every connection at once is not retried
        // every few seconds for good.
        d_->connectedAt = d_->clock.steadyNow();
        // A new connection gives the mailbox subscription another chance, even if the server
        // refused it on the last one.
        d_->messageSummaryRefused = false;
        emit transportStateChanged(state, reason);
        d_->reconnectQueue->connectionRestored();
        if (d_->wantRegistered && !d_->stopping)
            d_->registration->registerNow();
        else if (!d_->stopping)
            d_->calls->retargetDialogs();
        return;
    case TransportState::Disconnected: {
        const std::string cause = reason.isEmpty() ? "connection lost" : text(reason);
        log("transport disconnected: " + cause);
        // A connection that held 45 s makes the next wait 2 to 4 s again. One that dropped after
        // 10 s without a registration keeps the count, so after two earlier attempts the wait is 8
        // to 16 s.
        if (d_->connectedAt && d_->clock.steadyNow() - *d_->connectedAt >= kConnectionHeld)
            d_->backoff.reset();
        d_->connectedAt.reset();
        // Calls first: they keep their media, and an INVITE that is about to fail may still
        // need its CANCEL later.
        d_->calls->connectionLost();
        d_->transactions->failAll("Connection Lost");
        // The end callbacks only set a flag, so nothing is erased from the map while this loop
        // walks it.
        for (auto& [id, subscription] : d_->subscriptions)
            subscription->connectionLost(cause);
        emit transportStateChanged(state, reason);
        // While stopping, a registration in force is still told, so that its end is reported, but
        // no reconnect is planned.
        if (d_->stopping) {
            if (d_->registration->state() == RegistrationState::Registered)
                d_->registration->connectionLost(cause);
            return;
        }
        // A line that is neither registered nor meant to be reports no failure. The reconnect is
        // scheduled in either case, since calls and subscriptions need the connection too.
        if (d_->registration->state() == RegistrationState::Registered || d_->wantRegistered)
            d_->registration->connectionLost(cause);
        scheduleReconnect();
        return;
    }
    case TransportState::Connecting:
    case TransportState::None:
        emit transportStateChanged(state, reason);
        return;
    }
}

void UserAgent::onRegistrationState(RegistrationState state) {
    // Whatever the new state is, it replaces the one the pending retry was set for.
    d_->registerRetry.cancel();
    // Calls that lived through a drop re-INVITE once the registrar knows the new connection
    // (or has answered with a refusal: the dialog's way through the proxy may still work).
    if ((state == RegistrationState::Registered ||
         state == RegistrationState::RegistrationFailed) &&
        !d_->stopping && d_->transport->state() == TransportState::Connected)
        d_->calls->retargetDialogs();
    // An accepted registration proves both the connection and the account, so both kinds of wait
    // start from the shortest again.
    if (state == RegistrationState::Registered) {
        d_->registerBackoff.reset();
        d_->backoff.reset();
        watchMessageSummary();
        return;
    }
    // Retried only if the failure may pass by itself and the connection is up. A refusal such as
    // wrong credentials would just repeat, and after a lost connection scheduleReconnect() takes
    // over.
    if (state != RegistrationState::RegistrationFailed ||
        !d_->registration->lastFailureTransient() || !d_->wantRegistered || d_->stopping ||
        d_->transport->state() != TransportState::Connected)
        return;
    // The conditions are checked again when the timer fires, since the user may have unregistered
    // or the connection may have dropped during the wait.
    d_->registerRetry = d_->clock.singleShot(d_->registerBackoff.next(), [this] {
        if (d_->wantRegistered && !d_->stopping &&
            d_->transport->state() == TransportState::Connected)
            d_->registration->registerNow();
    });
}

void UserAgent::scheduleReconnect() {
    // Each call lengthens the next wait: 2 to 4 s, 4 to 8 s, 8 to 16 s, then 15 to 30 s from there
    // on. An attempt that ends in Disconnected leads back here through onTransportState().
    const auto wait = d_->backoff.next();
    d_->reconnect = d_->clock.singleShot(wait, [this] {
        if (!d_->stopping)
            d_->transport->open();
    });
}

// Sorts each message in a fixed order: unreadable ones, responses, ACKs, retransmissions, and only
// then new requests.
void UserAgent::onMessage(const QByteArray& bytes) {
    // Ended subscriptions go here, never from inside their own callbacks.
    purgeEndedSubscriptions();
    const std::string_view raw(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    auto parsed = parseMessage(raw);
    if (!parsed) {
        log("malformed message (" + shown(parsed.error().reason) + ")");
        // A reply is sent only if badRequestFor() can build one from what was readable; otherwise
        // the message is just logged.
        if (auto reply = badRequestFor(raw, parsed.error()))
            sendWire(reply->serialize());
        return;
    }
    const Message& message = *parsed;
    if (message.isResponse()) {
        // Transactions get the first look. The calls are asked only about responses that no
        // transaction claims, and the log line is written only if they decline as well.
        if (!d_->transactions->onResponse(message) && !d_->calls->onStrayResponse(message))
            log("stray response dropped: " + statusText(message) + " " +
                shown(message.cseq() ? message.cseq()->method : ""));
        return;
    }
    // SIP never answers an ACK, so it goes straight to the calls and no error response can be
    // produced for it.
    if (message.method() == "ACK") {
        d_->calls->onRequest(message);
        return;
    }
    // A repeated request stops here, so handlers and calls don't act on it twice.
    if (d_->transactions->absorbRetransmission(message))
        return;
    onRequest(message);
}

// The first taker wins: for a NOTIFY a known subscription, then the mailbox, then the calls; for
// other methods the calls, then a handler set by the application, then the default answers.
void UserAgent::onRequest(const Message& request) {
    const std::string method(request.method());
    if (method == "NOTIFY") {
        if (auto byCallId = d_->subscriptionsByCallId.find(std::string(request.callId()));
            byCallId != d_->subscriptionsByCallId.end()) {
            // at() finds the entry because the two maps are filled and purged together. The
            // reference also survives onNotify(), even if that ends the subscription, as erasing
            // waits for the next message.
            auto& subscription = d_->subscriptions.at(byCallId->second);
            if (subscription->matches(request)) {
                answer(request, subscription->onNotify(request));
                return;
            }
        }
        if (!takeUnsolicitedNotify(request) && !d_->calls->onRequest(request))
            answer(request, 481);
        return;
    }
    if (d_->calls->onRequest(request))
        return;
    if (auto handler = d_->handlers.find(method); handler != d_->handlers.end()) {
        // The handler may answer later, so the callback holds its own copy of the request and
        // shares this flag among its copies. Provisional responses leave it open: of 180, 200 and
        // 486 the first two are sent and the third is dropped.
        auto answered = std::make_shared<bool>(false);
        handler->second(request, [this, request, answered](const Message& response) {
            if (*answered)
                return;
            if (response.statusCode() >= 200)
                *answered = true;
            d_->transactions->respond(request, response);
        });
        return;
    }
    if (method == "OPTIONS" || method == "MESSAGE") {
        answer(request, 200);
        return;
    }
    auto to = request.to();
    // A To tag means the sender believes in a dialog that nobody here knows, hence 481 and not
    // 405.
    if (to && !to->tag().empty()) {
        answer(request, 481);
        return;
    }
    answer(request, 405);
}

void UserAgent::answer(const Message& request, int code, const std::string& reason) {
    Message response = responseTo(request, code, reason);
    // Every response except 100 needs a To tag. One that the request already carries is kept,
    // since it names an existing dialog.
    if (auto to = request.to(); to && to->tag().empty() && code > 100) {
        NameAddr withTag = *to;
        withTag.params.set("tag", d_->endpoint->newTag());
        response.setHeader("To", withTag.toString());
    }
    // A 405 has to list the permitted methods, and an OPTIONS request asks for them.
    if (code == 405 || request.method() == "OPTIONS")
        response.addHeader("Allow", allowList());
    if (!d_->endpoint->identity().userAgent.empty())
        response.addHeader("Server", d_->endpoint->identity().userAgent);
    d_->transactions->respond(request, response);
}

// Collects only the handler methods missing from kAllowedMethods, so that no method is listed
// twice.
std::string UserAgent::allowList() const {
    std::vector<std::string> more;
    for (const auto& [method, handler] : d_->handlers)
        if (std::find(kAllowedMethods.begin(), kAllowedMethods.end(), method) ==
                kAllowedMethods.end() &&
            std::find(more.begin(), more.end(), method) == more.end())
            more.push_back(method);
    return allowHeaderValue(more);
}

void UserAgent::purgeEndedSubscriptions() {
    // Reads and clears the flag in one step, so an end reported later sets it anew for the next
    // purge.
    if (!std::exchange(d_->subscriptionEnded, false))
        return;
    std::erase_if(d_->subscriptions, [this](const auto& entry) {
        if (!entry.second->ended())
            return false;
        // The index entry goes first, while the subscription still exists to supply its Call-ID. A
        // leftover entry would make at() in onRequest() throw.
        d_->subscriptionsByCallId.erase(entry.second->callId());
        return true;
    });
}

} // namespace zadi::sip
