#pragma once
// One SUBSCRIBE dialog for an event package: the initial SUBSCRIBE (Event, Expires, the line's
// Contact, no Accept of ours), challenges answered once, renewal at half the granted time, every
// NOTIFY answered and handed on, and the end when the server terminates it or refuses it.

#include "sip/core/challenge_responder.h"
#include "sip/core/endpoint.h"

#include <functional>
#include <optional>

namespace zadi::sip {

class Subscription {
public:
    struct Events {
        std::function<void(const Message& notify)> notified;
        std::function<void(const std::string& reason)> terminated;
    };

    Subscription(Endpoint& endpoint, std::string targetUri, std::string event,
                 std::uint32_t expires, Events events);
    ~Subscription();
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;

    void start();
    // Ends the subscription with a SUBSCRIBE carrying "Expires: 0".
    void unsubscribe();
    // The connection is gone, and with it the server's subscription.
    void connectionLost(const std::string& reason);

    // True when `notify` belongs to this subscription.
    bool matches(const Message& notify) const;
    // Handles a NOTIFY of this subscription; returns the status code to answer it with.
    int onNotify(const Message& notify);

    bool ended() const { return ended_; }
    const std::string& event() const { return event_; }
    const std::string& target() const { return target_; }
    const std::string& callId() const { return callId_; }

private:
    Message makeSubscribe(std::uint32_t expires);
    void send(const Message& request);
    void onFinal(const Message& response);
    void learnDialog(const Message& message, bool fromResponse);
    void scheduleRenewal(std::uint32_t granted);
    void end(const std::string& reason);

    Endpoint& endpoint_;
    std::string target_;
    std::string event_;
    std::uint32_t expires_;
    Events events_;
    std::string callId_;
    std::string fromTag_;
    std::string remoteTag_;
    std::string remoteTarget_;
    std::vector<std::string> routes_;
    std::uint32_t cseq_ = 0;
    bool ending_ = false;
    bool ended_ = false;
    std::optional<TransactionId> transaction_;
    ChallengeResponder challenges_;
    platform::TimerHandle renewal_;
};

} // namespace zadi::sip
