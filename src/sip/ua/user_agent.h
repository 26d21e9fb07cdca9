#pragma once
// A SIP user agent for one account over WebSocket: connects (and reconnects by itself with
// growing random waits), keeps the account registered, subscribes to event packages and answers
// what the server sends it, places and receives voice calls (see Call), and hands methods it does
// not handle itself to request handlers. Calls outlive a lost connection: their media goes on,
// they are re-INVITEd over the new connection once registered again, and a hang-up made while
// the connection is down is sent when it is back (within 32 s).

#include "sip/call/media_factory.h"
#include "sip/core/random_source.h"
#include "sip/message/message_summary.h"
#include "sip/transport/transport.h"
#include "sip/ua/registration_state.h"
#include "sip/ua/user_agent_settings.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zadi::platform {
class Clock;
}
namespace zadi::media {
struct AudioConstraints;
} // namespace zadi::media

namespace zadi::sip {

class Call;
class Message;

using SubscriptionId = std::uint64_t;
using TransportFactory = std::function<std::unique_ptr<Transport>(const UserAgentSettings&)>;

// Answers one received request; callable once per request.
using Responder = std::function<void(const Message& response)>;
using RequestHandler = std::function<void(const Message& request, const Responder& respond)>;

// A target typed by a user as a SIP URI: a bare extension ("201") becomes a URI in `domain`,
// "user@host" gets the sip: scheme, a sip:/sips: URI stays as it is. nullopt for anything that
// is not a usable SIP URI.
std::optional<std::string> targetUri(const QString& target, const QString& domain);

class UserAgent : public QObject {
    Q_OBJECT
public:
    // `transports` makes the connection; the default one speaks WebSocket.
    explicit UserAgent(platform::Clock& clock, RandomSource random = systemRandom(),
                       TransportFactory transports = {}, QObject* parent = nullptr);
    ~UserAgent() override;

    // Starts with `settings`: connects and, when asked to, registers. Returns why the settings
    // cannot be used, or nothing when the user agent started. A user agent starts once.
    std::optional<QString> start(const UserAgentSettings& settings);
    // Registers now (a refresh when registered); connects first when the connection is down.
    // False when the user agent was never started or has stopped.
    bool registerNow();
    // Removes the account's bindings when registered, and stops registering.
    void unregister();
    // Closes the connection for good, once a removal of bindings under way has been answered
    // (or after two seconds). Nothing is reported afterwards but the transport's last state.
    void stop();

    // Subscribes to `event` of `target` (see targetUri). 0 when the target or the package is not
    // usable or the user agent is not connected.
    SubscriptionId subscribe(const QString& target, const QString& event);
    void unsubscribe(SubscriptionId id);

    // Calls need media: without a factory no call is placed and incoming INVITEs get 480.
    void setMediaFactory(MediaSessionFactory factory);
    // Places a voice call to `target` (see targetUri) with the media of `constraints`. Null,
    // and nothing sent, when the target is not usable, there is no media factory, or the
    // WebSocket is not connected. The call is announced by newCall before this returns.
    Call* call(const QString& target, const media::AudioConstraints& constraints);
    // The calls that have not ended yet, oldest first.
    std::vector<Call*> calls() const;

    // Requests of `method` that no call claims go to `handler`; without a handler they are
    // answered 405 with the Allow list.
    void setRequestHandler(const std::string& method, RequestHandler handler);

    RegistrationState registrationState() const;
    TransportState transportState() const;
    // The SHA-256 fingerprint ("AB:CD:...") of the server certificate the last connection attempt
    // refused, to offer trusting it (pinnedCertificateSha256); "" when that attempt was not
    // refused for its certificate. The transport's disconnection reason names it too.
    QString refusedCertificateSha256() const;
    const UserAgentSettings& settings() const;

signals:
    // A call exists: placed by call() or received. Connect to its events here; the first one,
    // call initiation, follows at once.
    void newCall(zadi::sip::Call* call);
    void registrationStateChanged(zadi::sip::RegistrationState state, const QString& cause);
    void transportStateChanged(zadi::sip::TransportState state, const QString& reason);
    // Every NOTIFY of a subscription, with its body as received (possibly empty).
    void notifyReceived(zadi::sip::SubscriptionId id, const QString& event, const QByteArray& body,
                        const QString& contentType);
    void subscriptionTerminated(zadi::sip::SubscriptionId id, const QString& reason);
    // The mailbox state from every readable message-summary NOTIFY, when watchMessageSummary is
    // set; these NOTIFYs are not reported by notifyReceived.
    void messageSummaryReceived(const zadi::sip::MessageSummary& summary);

private:
    struct Private;
    void onTransportState(TransportState state, const QString& reason);
    void onRegistrationState(RegistrationState state);
    void onMessage(const QByteArray& bytes);
    void onRequest(const Message& request);
    void answer(const Message& request, int code, const std::string& reason = {});
    bool sendWire(const std::string& wire);
    void scheduleReconnect();
    void closeNow();
    std::string allowList() const;
    void purgeEndedSubscriptions();
    SubscriptionId startSubscription(const std::string& uri, const std::string& package,
                                     std::function<void(const Message& notify)> notified,
                                     std::function<void(const std::string& reason)> terminated);
    void watchMessageSummary();
    void onMessageSummaryEnded(const std::string& reason);
    bool takeMessageSummary(std::string_view body);
    bool takeUnsolicitedNotify(const Message& request);

    std::unique_ptr<Private> d_;
};

} // namespace zadi::sip
