// Transfers: our REFER and the NOTIFYs that follow it, and a REFER from the far end, which is
// declined unless the application takes it on; then the call it asks for is placed here and its
// progress told to the far end by NOTIFY (RFC 3515).

#include "sip/call/call_private.h"

#include "platform/debug_log.h"
#include "sip/message/header_names.h"

#include <charconv>
#include <utility>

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

// True when the Replaces value we write for `info` reads back as the same dialog (a quoted tag
// would not).
bool writesBack(const ReplacesInfo& info) {
    auto again = parseReplaces(replacesValue(info));
    return again && again->callId == info.callId && again->toTag == info.toTag &&
           again->fromTag == info.fromTag;
}

// What a REFER of the far end asks us to call, once checked.
struct ReferTarget {
    std::string uri;
    std::optional<ReplacesInfo> replaces;
};

// The target of a REFER: its one Refer-To must be a SIP or SIPS URI with a host, to be called by
// INVITE. Of the headers it embeds only Replaces is taken (and must be well formed): any other
// would let the far end write headers of our request.
Expected<ReferTarget> referTargetOf(const Message& request) {
    const auto values = request.headers("Refer-To");
    if (values.size() != 1)
        return makeError("not one Refer-To");
    auto party = parseNameAddr(values.front());
    if (!party)
        return makeError("unreadable Refer-To");
    Uri uri = party->uri;
    if (!uri.isSip() || uri.host.empty())
        return makeError("not a SIP target: " + quotedExcerpt(uri.toString()), 603);
    if (auto method = uri.params.get("method"); method && *method != "INVITE")
        return makeError("not an INVITE: " + quotedExcerpt(*method), 603);
    ReferTarget target;
    for (const auto& [name, value] : uri.headers) {
        if (!equalsIgnoreCase(name, "Replaces")) {
            platform::debugLog(QStringLiteral("SIP: REFER target header dropped: ") +
                               QString::fromStdString(quotedExcerpt(name)));
            continue;
        }
        auto replaces = parseReplaces(value);
        if (!replaces || target.replaces || !writesBack(*replaces))
            return makeError("bad Replaces in Refer-To");
        target.replaces = replaces;
    }
    uri.headers.clear();
    uri.params.remove("method");
    target.uri = uri.toString();
    return target;
}

// The Referred-By of a REFER, which our INVITE passes on (RFC 3892) written anew: a SIP party.
std::optional<NameAddr> referredByOf(const Message& request) {
    auto value = request.header("Referred-By");
    if (!value)
        return std::nullopt;
    auto party = parseNameAddr(*value);
    if (!party || !party->uri.isSip())
        return std::nullopt;
    return *party;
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
    auto target = referTargetOf(request);
    if (!target) {
        platform::debugLog(QStringLiteral("SIP: REFER refused: ") +
                           QString::fromStdString(target.error().reason));
        const int status = target.error().responseCode;
        respond(request, status, status == 400 ? "Bad Refer-To" : "");
        return;
    }
    if (incomingRefer || phase != Phase::Confirmed) {
        respond(request, 491);
        return;
    }
    incomingRefer = request;
    referAccepted = false;
    referAcceptable = true;
    emitEvent(CallState::Refer, Originator::Remote, QString::fromStdString(target->uri));
    referAcceptable = false;
    if (phase == Phase::Ended || !referAccepted) {
        respond(request, 603, "Declined");
        incomingRefer.reset();
        return;
    }
    respond(request, 202);
    sendReferNotify(100, false);
    std::vector<HeaderLine> headers;
    QString by = remoteUri;
    if (auto party = referredByOf(request)) {
        headers.emplace_back("Referred-By", party->toString());
        by = QString::fromStdString(party->uri.toString());
    }
    if (target->replaces)
        headers.emplace_back("Replaces", replacesValue(*target->replaces));
    followRefer(target->uri, std::move(headers), by);
}

void Call::Private::followRefer(const std::string& target, std::vector<HeaderLine> headers,
                                const QString& referredBy) {
    // The far end stops hearing us while we call the target; it hears us again if that fails.
    heldForTransfer = !localHold && changeHold(true);
    if (!context.place) {
        onTransferCallEvent(CallEvent{CallState::Failed, Originator::Local, {}, 503});
        return;
    }
    context.place(target, constraints, [this, &headers, &referredBy](Call& call) {
        call.d_->inviteHeaders = std::move(headers);
        call.d_->referrer = &q;
        call.d_->referredBy = referredBy;
        transferCall = &call;
        QObject::connect(&call, &Call::event, &q,
                         [this](const CallEvent& event) { onTransferCallEvent(event); });
    });
}

void Call::Private::onTransferCallEvent(const CallEvent& event) {
    if (!incomingRefer)
        return;
    switch (event.state) {
    case CallState::Progress:
        if (event.statusCode > 100 && event.statusCode < 200)
            sendReferNotify(event.statusCode, false);
        return;
    case CallState::Confirmed:
        sendReferNotify(200, true);
        // We are with the target now: the far end handed us over, this call is done.
        sendBye(QStringLiteral("Transferred"));
        return;
    case CallState::Failed: {
        const int status = event.statusCode >= 300                     ? event.statusCode
                           : event.cause == QStringLiteral("Canceled") ? 487
                                                                       : 503;
        sendReferNotify(status, true);
        if (std::exchange(heldForTransfer, false))
            changeHold(false);
        return;
    }
    default:
        return;
    }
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
