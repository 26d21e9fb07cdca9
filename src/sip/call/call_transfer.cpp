// Transfers: our REFER and the NOTIFYs that follow it, and a REFER from the far end, which is
// declined unless the application takes it on.

#include "sip/call/call_private.h"

#include "platform/debug_log.h"

#include <charconv>

namespace zadi::sip {
namespace {

// The status code of a message/sipfrag body ("SIP/2.0 200 OK"); 0 when there is none.
int sipfragStatus(std::string_view body) {
    constexpr std::string_view kPrefix = "SIP/2.0 ";
    // The prefix takes 8 characters, so at least 11 are needed: "SIP/2.0 200" passes, "SIP/2.0 20"
    // does not.
    if (!body.starts_with(kPrefix) || body.size() < kPrefix.size() + 3)
        return 0;
    int code = 0;
    const char* first = body.data() + kPrefix.size();
    auto [end, error] = std::from_chars(first, first + 3, code);
    // All three characters must be digits. For "20x" parsing stops after two and gives 0, as does
    // a code outside 100 to 699.
    if (error != std::errc() || end != first + 3 || code < 100 || code > 699)
        return 0;
    return code;
}

bool usableReferTarget(const std::string& target) {
    // Spaces, line breaks, quotes or angle brackets could break up the Refer-To header the target
    // is written into.
    if (target.find_first_of(" \t\r\n<>\"") != std::string::npos)
        return false;
    auto uri = parseUri(target);
    return uri && uri->isSip() && !uri->host.empty() && uri->headers.empty();
}

} // namespace

// True means only that the REFER was sent. `referring` then blocks another one until
// onReferResponse sees a refusal or onReferNotify sees the end.
bool Call::Private::refer(const std::string& target, const std::optional<ReplacesInfo>& replaces) {
    if (phase != Phase::Confirmed || referring || !usableReferTarget(target))
        return false;
    Message request = dialog.request(endpoint, "REFER");
    request.addHeader("Refer-To", referToValue(target, replaces));
    request.addHeader("Referred-By", "<" + endpoint.identity().aor + ">");
    referring = true;
    sendRefer(request);
    return true;
}

void Call::Private::sendRefer(const Message& request) {
    // The request is captured by value because answering a challenge needs the request that was
    // challenged.
    endpoint.transactions().sendRequest(request, guarded([this, request](const Message& response) {
                                            onReferResponse(request, response);
                                        }));
}

void Call::Private::onReferResponse(const Message& request, const Message& response) {
    const int code = response.statusCode();
    // A 2xx only says that the far end took the REFER on; how the transfer goes is told by its
    // NOTIFYs.
    if (code < 300 || phase == Phase::Ended)
        return;
    if (code == 401 || code == 407) {
        auto step = referChallenges.onFinalResponse(response, request, endpoint, dialog.localCseq);
        if (step.retry) {
            sendRefer(*step.retry);
            return;
        }
    }
    referChallenges.reset();
    referring = false;
    platform::debugLog(QStringLiteral("SIP: REFER refused: ") +
                       QString::fromStdString(statusText(response)));
    emit q.transferProgress(code, true);
}

// Turns the status line in the NOTIFY's body into progress. A 100 reports progress and waits for
// more, a 200 reports the end and hangs up our call, and a 486 reports the end but leaves the call
// up.
void Call::Private::onReferNotify(const Message& request) {
    auto event = parseEvent(request.header("Event").value_or(""));
    if (!event || event->package != "refer") {
        respond(request, 489);
        return;
    }
    const int status = sipfragStatus(request.body());
    if (status == 0) {
        respond(request, 400, "Bad Sipfrag");
        return;
    }
    respond(request, 200);
    auto state = parseSubscriptionState(request.header("Subscription-State").value_or(""));
    const bool final = status >= 200 || (state && state->state == "terminated");
    // The NOTIFY has its 200 by now, but with no transfer of ours under way there is nothing to
    // report.
    if (!referring)
        return;
    // Cleared before the signal, so a handler told of a failed transfer can start another one
    // straight away.
    if (final)
        referring = false;
    emit q.transferProgress(status, final);
    if (final && status < 300)
        sendBye(QStringLiteral("Transferred"));
}

void Call::Private::onIncomingRefer(const Message& request) {
    auto referTo = request.header("Refer-To");
    if (!referTo || !parseNameAddr(*referTo)) {
        respond(request, 400, "Missing Refer-To");
        return;
    }
    // One REFER at a time: `incomingRefer` stays set from here until it is declined or the final
    // NOTIFY goes out.
    if (incomingRefer || phase != Phase::Confirmed) {
        respond(request, 491);
        return;
    }
    incomingRefer = request;
    referAccepted = false;
    // The application has to decide while the event is being reported. `referAccepted` is read
    // right after it, and a REFER nobody took on is declined.
    referAcceptable = true;
    emitEvent(CallState::Refer, Originator::Remote,
              QString::fromStdString(parseNameAddr(*referTo)->uri.toString()));
    referAcceptable = false;
    // The handler may have ended the call; the REFER still gets its final response.
    if (phase == Phase::Ended || !referAccepted) {
        respond(request, 603, "Declined");
        incomingRefer.reset();
        return;
    }
    respond(request, 202);
    // The first NOTIFY follows the 202 at once, so the far end knows that the transfer is being
    // tried.
    sendReferNotify(100, false);
}

void Call::Private::sendReferNotify(int statusCode, bool final) {
    if (phase == Phase::Ended)
        return;
    Message notify = dialog.request(endpoint, "NOTIFY");
    notify.addHeader("Event", "refer");
    notify.addHeader("Subscription-State",
                     final ? "terminated;reason=noresource" : "active;expires=60");
    std::string reason(defaultReasonPhrase(statusCode));
    // The reason phrase is left out with its space when there is none, giving "SIP/2.0 299" and a
    // line break, a form sipfragStatus also reads.
    notify.setBody("SIP/2.0 " + std::to_string(statusCode) + (reason.empty() ? "" : " " + reason) +
                       "\r\n",
                   "message/sipfrag;version=2.0");
    endpoint.transactions().sendRequest(notify, {});
    if (final)
        incomingRefer.reset();
}

} // namespace zadi::sip
