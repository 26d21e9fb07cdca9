/*
 * Drives one registration through at most one outstanding REGISTER. registerNow() and unregister()
 * build a request and hand it to send(), whose handler sorts final responses into challenge
 * retries, a 423 retry or a result. A granted binding arms the refresh timer, which calls
 * registerNow() again. transaction_ holds a value while a REGISTER is on its way, and removing_
 * tells whether that REGISTER takes the bindings away. Call-ID and From tag are drawn once per
 * object, while the CSeq rises with each request built.
 */
#include "sip/ua/registration.h"

#include "platform/debug_log.h"

#include <algorithm>

namespace zadi::sip {

QString toString(RegistrationState state) {
    switch (state) {
    case RegistrationState::None:
        return QStringLiteral("none");
    case RegistrationState::Registered:
        return QStringLiteral("registered");
    case RegistrationState::Unregistered:
        return QStringLiteral("unregistered");
    case RegistrationState::RegistrationFailed:
        return QStringLiteral("registration failed");
    }
    // Reached only by a value outside the enumerators.
    return QStringLiteral("none");
}

Registration::Registration(Endpoint& endpoint, std::uint32_t expires, StateHandler onState)
    : endpoint_(endpoint)
    , expires_(expires)
    , onState_(std::move(onState))
    , callId_(endpoint.newCallId())
    , fromTag_(endpoint.newTag()) {}

// The response handler captures `this`, so it must be dropped before the object goes.
Registration::~Registration() {
    if (transaction_)
        endpoint_.transactions().forget(*transaction_);
}

Message Registration::makeRegister(bool removeAll) {
    RequestParts parts;
    parts.method = "REGISTER";
    parts.requestUri = "sip:" + endpoint_.identity().domain;
    parts.to = "<" + endpoint_.identity().aor + ">";
    parts.fromTag = fromTag_;
    parts.callId = callId_;
    parts.cseq = ++cseq_;
    // SIP allows the asterisk Contact only together with an expiry of 0, so one flag decides both
    // headers.
    parts.contact = removeAll ? "*" : "";
    Message request = endpoint_.makeRequest(parts);
    request.addHeader("Expires", removeAll ? "0" : std::to_string(expires_));
    return request;
}

void Registration::registerNow() {
    // A second send() would overwrite transaction_, and the first request could no longer be
    // forgotten.
    if (transaction_)
        return;
    removing_ = false;
    refresh_.cancel();
    challenges_.reset();
    send(makeRegister(false));
}

void Registration::unregister(std::function<void()> done) {
    refresh_.cancel();
    // Without a registration in force nothing is sent and the state handler is not called.
    if (state_ != RegistrationState::Registered) {
        if (transaction_)
            endpoint_.transactions().forget(*transaction_);
        transaction_.reset();
        if (done)
            done();
        return;
    }
    // A refresh still waiting for its answer is dropped, or that answer would be taken for the
    // answer to the removal.
    if (transaction_)
        endpoint_.transactions().forget(*transaction_);
    transaction_.reset();
    removing_ = true;
    removed_ = std::move(done);
    challenges_.reset();
    send(makeRegister(true));
}

void Registration::connectionLost(const std::string& cause) {
    refresh_.cancel();
    if (transaction_)
        endpoint_.transactions().forget(*transaction_);
    transaction_.reset();
    if (removing_) {
        removing_ = false;
        setState(RegistrationState::Unregistered, cause);
        // Emptied before it runs, so that the callback cannot be run twice.
        if (auto done = std::exchange(removed_, {}))
            done();
        return;
    }
    if (state_ == RegistrationState::Registered)
        setState(RegistrationState::Unregistered, cause);
    else
        fail(cause);
}

// The handler keeps its own copy of the request, because a challenge can only be answered by
// repeating that request with credentials.
void Registration::send(const Message& request) {
    transaction_ =
        endpoint_.transactions().sendRequest(request, [this, request](const Message& response) {
            if (response.statusCode() < 200)
                return;
            // Cleared first, so that a retry or a state handler calling registerNow() finds no
            // REGISTER on its way.
            transaction_.reset();
            auto step = challenges_.onFinalResponse(response, request, endpoint_, cseq_);
            if (step.retry) {
                send(*step.retry);
                return;
            }
            // During a removal a refusal falls through to onResponse(), which ends as unregistered
            // whatever the answer.
            if (step.refusal && !removing_) {
                fail(*step.refusal);
                return;
            }
            if (response.statusCode() == 423 && !removing_) {
                const auto minimum = response.header("Min-Expires");
                auto value =
                    minimum ? parseDeltaSeconds(*minimum) : Expected<uint32_t>(makeError(""));
                // Only a larger minimum is retried, which prevents a loop: with 300 requested and
                // 600 demanded, 600 is sent, and another 423 naming 600 ends as a failure. The
                // raised value stays for later refreshes.
                if (value && *value > expires_) {
                    expires_ = *value;
                    send(makeRegister(false));
                    return;
                }
            }
            onResponse(response);
        });
}

void Registration::onResponse(const Message& response) {
    if (removing_) {
        removing_ = false;
        granted_ = 0;
        if (response.statusCode() >= 300)
            platform::debugLog(QStringLiteral("SIP: un-REGISTER answered ") +
                               QString::fromStdString(statusText(response)));
        setState(RegistrationState::Unregistered, "unregistered");
        if (auto done = std::exchange(removed_, {}))
            done();
        return;
    }
    if (response.statusCode() >= 300) {
        const int code = response.statusCode();
        // No answer (408) and server errors such as 503 count as passing; a 403 does not.
        fail(statusText(response), code == 408 || code >= 500);
        return;
    }
    onRegistered(response);
}

void Registration::onRegistered(const Message& response) {
    // The server lists every binding of the address of record; ours carries our Contact URI.
    std::optional<std::uint32_t> granted;
    if (auto contacts = response.contacts()) {
        auto own = parseUri(endpoint_.identity().contactUri);
        for (const auto& contact : contacts->contacts) {
            if (own && contact.uri.user == own->user && contact.uri.host == own->host) {
                if (auto value = contact.params.get("expires"))
                    if (auto seconds = parseDeltaSeconds(*value))
                        granted = *seconds;
            }
        }
    }
    // The expiry comes from our own Contact, then from the Expires header, then from what was
    // requested.
    if (!granted)
        granted = response.expires();
    granted_ = granted.value_or(expires_);
    if (granted_ == 0) {
        setState(RegistrationState::Unregistered, "binding removed by the server");
        return;
    }
    // Refresh well before the binding lapses, leaving time for a slow answer.
    const std::uint32_t delay = std::max(granted_ / 2, granted_ > 60 ? granted_ - 60 : 0);
    // A grant of 3600 s gives max(1800, 3540) = 3540 s, and one of 100 s gives max(50, 40) = 50 s.
    refresh_ = endpoint_.clock().singleShot(std::chrono::seconds(delay), [this] { registerNow(); });
    // A successful refresh reports nothing, since the state has not changed.
    if (state_ != RegistrationState::Registered)
        setState(RegistrationState::Registered, statusText(response));
}

void Registration::fail(const std::string& cause, bool transient) {
    granted_ = 0;
    // Set before setState(), because the state handler may read lastFailureTransient().
    transient_ = transient;
    platform::debugLog(QStringLiteral("SIP: REGISTER failed: ") + QString::fromStdString(cause));
    setState(RegistrationState::RegistrationFailed, cause);
}

void Registration::setState(RegistrationState state, const std::string& cause) {
    state_ = state;
    if (onState_)
        onState_(state, cause);
}

} // namespace zadi::sip
