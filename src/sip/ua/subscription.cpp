/*
 * Keeps one event subscription alive from its first SUBSCRIBE to its end. start(), the renewal
 * timer and unsubscribe() build requests with makeSubscribe() and pass them to send(); the final
 * answer reaches onFinal(), which arms the next renewal or ends the subscription. The answer and
 * the first NOTIFY may come in either order, and whichever brings the remote tag first supplies
 * the dialog data for later requests. end() is the one place that marks the subscription as over,
 * and it reports this at most once.
 */
#include "sip/ua/subscription.h"

#include "platform/debug_log.h"

#include <algorithm>

namespace zadi::sip {

Subscription::Subscription(Endpoint& endpoint, std::string targetUri, std::string event,
                           std::uint32_t expires, Events events)
    : endpoint_(endpoint)
    , target_(std::move(targetUri))
    , event_(std::move(event))
    , expires_(expires)
    , events_(std::move(events))
    , callId_(endpoint.newCallId())
    , fromTag_(endpoint.newTag()) {}

// The response handler captures `this`, so a waiting transaction must not outlive the object.
Subscription::~Subscription() {
    if (transaction_)
        endpoint_.transactions().forget(*transaction_);
}

void Subscription::start() {
    challenges_.reset();
    send(makeSubscribe(expires_));
}

void Subscription::unsubscribe() {
    if (ended_ || ending_)
        return;
    ending_ = true;
    renewal_.cancel();
    // The answer to an earlier SUBSCRIBE would otherwise be taken for the answer to this last one,
    // because ending_ is already set.
    if (transaction_)
        endpoint_.transactions().forget(*transaction_);
    transaction_.reset();
    challenges_.reset();
    send(makeSubscribe(0));
}

void Subscription::connectionLost(const std::string& reason) {
    if (transaction_)
        endpoint_.transactions().forget(*transaction_);
    transaction_.reset();
    end(reason);
}

Message Subscription::makeSubscribe(std::uint32_t expires) {
    RequestParts parts;
    parts.method = "SUBSCRIBE";
    const bool inDialog = !remoteTag_.empty();
    parts.requestUri = inDialog && !remoteTarget_.empty() ? remoteTarget_ : target_;
    parts.to = "<" + target_ + ">" + (inDialog ? ";tag=" + remoteTag_ : "");
    parts.fromTag = fromTag_;
    parts.callId = callId_;
    parts.cseq = ++cseq_;
    if (inDialog)
        parts.routes = routes_;
    Message request = endpoint_.makeRequest(parts);
    request.addHeader("Event", event_);
    request.addHeader("Expires", std::to_string(expires));
    return request;
}

void Subscription::send(const Message& request) {
    transaction_ =
        endpoint_.transactions().sendRequest(request, [this, request](const Message& response) {
            if (response.statusCode() < 200)
                return;
            transaction_.reset();
            // A refused challenge needs no branch of its own: without a retry the response goes to
            // onFinal(), where a code of 300 or more ends the subscription.
            if (auto step = challenges_.onFinalResponse(response, request, endpoint_, cseq_);
                step.retry) {
                send(*step.retry);
                return;
            }
            onFinal(response);
        });
}

void Subscription::onFinal(const Message& response) {
    // Any final answer will do here, including a timeout or an error.
    if (ending_) {
        end("unsubscribed");
        return;
    }
    const int code = response.statusCode();
    // This holds for a failed renewal as well as for the first request; nothing is retried here.
    if (code >= 300) {
        platform::debugLog(QStringLiteral("SIP: SUBSCRIBE ") + QString::fromStdString(event_) +
                           QStringLiteral(" failed: ") +
                           QString::fromStdString(statusText(response)));
        end(statusText(response));
        return;
    }
    // A NOTIFY that overtook this response has already supplied the dialog data.
    if (remoteTag_.empty())
        learnDialog(response, true);
    const std::uint32_t granted = response.expires().value_or(expires_);
    if (granted == 0) {
        end("expired");
        return;
    }
    scheduleRenewal(granted);
}

void Subscription::learnDialog(const Message& message, bool fromResponse) {
    // The peer is named in To when it answers us and in From when it sends the request.
    if (auto peer = fromResponse ? message.to() : message.from())
        remoteTag_ = std::string(peer->tag());
    if (auto contacts = message.contacts(); contacts && !contacts->contacts.empty())
        remoteTarget_ = contacts->contacts.front().uri.toString();
    // The route set is rebuilt from this one message: a response listing P2, P1 yields P1, P2,
    // while the order in a NOTIFY is kept.
    routes_.clear();
    for (auto route : message.headerValues("Record-Route"))
        routes_.emplace_back(route);
    // A response lists the route set from the far end back to us.
    if (fromResponse)
        std::reverse(routes_.begin(), routes_.end());
}

void Subscription::scheduleRenewal(std::uint32_t granted) {
    // A grant of 3600 s renews after 1800 s; a grant of 1 s would halve to 0 and is raised to 1 s.
    renewal_ = endpoint_.clock().singleShot(
        std::chrono::seconds(std::max<std::uint32_t>(granted / 2, 1)), [this] {
            // Skipping is enough while a SUBSCRIBE is on its way, because its successful answer
            // arms the timer again.
            if (transaction_ || ended_ || ending_)
                return;
            challenges_.reset();
            send(makeSubscribe(expires_));
        });
}

// Compares the Call-ID, our own tag in To and the event package; an ended subscription matches
// nothing.
bool Subscription::matches(const Message& notify) const {
    if (ended_ || notify.callId() != callId_)
        return false;
    auto to = notify.to();
    if (!to || to->tag() != fromTag_)
        return false;
    auto event = notify.header("Event");
    if (!event)
        return false;
    auto parsed = parseEvent(*event);
    return parsed && parsed->package == event_;
}

int Subscription::onNotify(const Message& notify) {
    // Later NOTIFYs may move the remote target, but the route set stays as first learned.
    if (remoteTag_.empty())
        learnDialog(notify, false);
    else if (auto contacts = notify.contacts(); contacts && !contacts->contacts.empty())
        remoteTarget_ = contacts->contacts.front().uri.toString();
    bool terminated = false;
    std::string reason = "terminated";
    if (auto header = notify.header("Subscription-State")) {
        auto state = parseSubscriptionState(*header);
        // An unreadable state is answered with 400 before any callback runs; a missing header
        // counts as not terminated.
        if (!state)
            return 400;
        if (state->state == "terminated") {
            terminated = true;
            if (auto r = state->reason())
                reason = "terminated: " + std::string(*r);
        }
    }
    // Runs before end(), so that the body of the last NOTIFY is delivered ahead of the termination
    // report.
    if (events_.notified)
        events_.notified(notify);
    if (terminated) {
        renewal_.cancel();
        if (transaction_)
            endpoint_.transactions().forget(*transaction_);
        transaction_.reset();
        end(reason);
    }
    return 200;
}

void Subscription::end(const std::string& reason) {
    if (ended_)
        return;
    // Set before the callback, so that a nested call returns at the check above.
    ended_ = true;
    ending_ = false;
    renewal_.cancel();
    if (events_.terminated)
        events_.terminated(reason);
}

} // namespace zadi::sip
