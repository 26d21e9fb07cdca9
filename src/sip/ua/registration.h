#pragma once
// Keeps the line's address of record bound to its Contact: REGISTER with the requested expiry,
// refreshed before the granted time runs out, 423 answered with the server's Min-Expires,
// challenges answered once, and removal of every binding ("Contact: *", "Expires: 0").

#include "sip/core/challenge_responder.h"
#include "sip/core/endpoint.h"
#include "sip/ua/registration_state.h"

#include <functional>
#include <optional>

namespace zadi::sip {

class Registration {
public:
    using StateHandler = std::function<void(RegistrationState, const std::string& cause)>;

    Registration(Endpoint& endpoint, std::uint32_t expires, StateHandler onState);
    ~Registration();
    Registration(const Registration&) = delete;
    Registration& operator=(const Registration&) = delete;

    // Sends a REGISTER now (a refresh when registered); nothing when one is on its way.
    void registerNow();
    // Removes the bindings when registered; otherwise only stops registering. `done` runs when
    // no REGISTER is left on its way.
    void unregister(std::function<void()> done = {});
    // The connection failed or was lost: a registration in force ends as unregistered, one still
    // wanted fails with `cause`.
    void connectionLost(const std::string& cause);

    RegistrationState state() const { return state_; }
    bool inProgress() const { return transaction_.has_value(); }
    // The expiry last granted by the server, in seconds (0 when not registered).
    std::uint32_t grantedExpires() const { return granted_; }
    // True when the last failure may pass by itself (no answer, a server error), as opposed to
    // a refusal such as wrong credentials.
    bool lastFailureTransient() const { return transient_; }

private:
    void send(const Message& request);
    void onResponse(const Message& response);
    void onRegistered(const Message& response);
    void fail(const std::string& cause, bool transient = false);
    void setState(RegistrationState state, const std::string& cause);
    Message makeRegister(bool removeAll);

    Endpoint& endpoint_;
    std::uint32_t expires_;
    StateHandler onState_;
    RegistrationState state_ = RegistrationState::None;
    std::string callId_;
    std::string fromTag_;
    std::uint32_t cseq_ = 0;
    std::uint32_t granted_ = 0;
    bool removing_ = false;
    bool transient_ = false;
    std::optional<TransactionId> transaction_;
    std::function<void()> removed_;
    ChallengeResponder challenges_;
    platform::TimerHandle refresh_;
};

} // namespace zadi::sip
