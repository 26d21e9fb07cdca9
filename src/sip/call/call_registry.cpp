/*
 * Keeps the calls of one line and decides which of them a SIP message concerns. A new INVITE is
 * screened before a call exists for it, a CANCEL is matched by its Via branch, and other requests
 * go to the dialog they name. Placed and received calls share one order: add, announce, start. The
 * owner object deletes the calls; the list holds QPointers that turn null then, so each walk tests
 * for null first.
 */
#include "sip/call/call_registry.h"

#include "media/sdp_text.h"
#include "platform/debug_log.h"
#include "sip/call/call_private.h"

#include <algorithm>

namespace zadi::sip {

CallRegistry::CallRegistry(QObject& owner, Endpoint& endpoint,
                           const MediaSessionFactory& mediaFactory, ReconnectQueue& reconnectQueue,
                           std::function<void(Call*)> announce)
    : owner_(owner)
    , context_{endpoint, mediaFactory, reconnectQueue, {}, {}}
    , announce_(std::move(announce)) {
    // This changes calls_, so code that may end a call must not be iterating over calls_ itself.
    context_.finished = [this](Call* call) {
        std::erase_if(calls_, [call](const QPointer<Call>& c) { return !c || c == call; });
    };
    context_.place = [this](const std::string& targetUri,
                            const media::AudioConstraints& constraints,
                            const std::function<void(Call&)>& prepare) {
        place(targetUri, constraints, prepare);
    };
}

CallRegistry::~CallRegistry() {
    // Both callbacks capture this, so they are emptied before the members go; followRefer reports
    // 503 when place is empty.
    context_.finished = {};
    context_.place = {};
}

Call* CallRegistry::add(CallDirection direction) {
    auto* call = new Call(context_, direction, &owner_);
    calls_.emplace_back(call);
    return call;
}

Call* CallRegistry::place(const std::string& targetUri, const media::AudioConstraints& constraints,
                          const std::function<void(Call&)>& prepare) {
    Call* call = add(CallDirection::Outgoing);
    call->d_->createMedia(constraints);
    // Must run before startOutgoing: a followed REFER uses it to set the extra INVITE headers and
    // to connect to the call's events.
    if (prepare)
        prepare(*call);
    announce_(call);
    call->d_->startOutgoing(targetUri);
    return call;
}

// Returns a snapshot, so the loops below stay valid when a call finishes and its entry is erased
// from calls_.
std::vector<Call*> CallRegistry::calls() const {
    std::vector<Call*> out;
    for (const auto& call : calls_)
        if (call && !call->isEnded())
            out.push_back(call.data());
    return out;
}

void CallRegistry::hangupAll() {
    for (Call* call : calls())
        call->hangup();
}

void CallRegistry::connectionLost() {
    for (Call* call : calls())
        call->d_->onConnectionLost();
}

void CallRegistry::retargetDialogs() {
    for (Call* call : calls())
        call->d_->retarget();
}

void CallRegistry::refuse(const Message& request, int code) {
    context_.endpoint.transactions().respond(
        request, dialogResponse(context_.endpoint, request, code, context_.endpoint.newTag()));
}

Call* CallRegistry::findDialog(const Message& request) const {
    for (const auto& call : calls_)
        if (call && !call->isEnded() && call->d_->dialog.matches(request))
            return call.data();
    return nullptr;
}

Call* CallRegistry::findInvite(const Message& cancel) const {
    auto via = cancel.topVia();
    if (!via)
        return nullptr;
    // Ended calls are not skipped here, unlike in findDialog, so a CANCEL crossing the end of its
    // call still finds it while it is listed.
    for (const auto& call : calls_) {
        if (!call || call->direction() != CallDirection::Incoming)
            continue;
        const Message& invite = call->d_->invite;
        auto inviteVia = invite.topVia();
        if (inviteVia && inviteVia->branch() == via->branch() && invite.callId() == cancel.callId())
            return call.data();
    }
    return nullptr;
}

bool CallRegistry::onRequest(const Message& request) {
    const std::string_view method = request.method();
    // A To tag marks a request inside an existing dialog, so an INVITE carrying one is a re-INVITE
    // and goes through findDialog below.
    const bool inDialog = !request.to()->tag().empty();
    if (method == "INVITE" && !inDialog) {
        onNewInvite(request);
        return true;
    }
    if (method == "CANCEL") {
        if (Call* call = findInvite(request))
            call->d_->onCancel(request);
        else
            refuse(request, 481);
        return true;
    }
    Call* call = inDialog ? findDialog(request) : nullptr;
    if (call)
        call->d_->onInDialogRequest(request);
    // An ACK never gets an answer, whether or not a call still wants it.
    return call != nullptr || method == "ACK";
}

void CallRegistry::onNewInvite(const Message& request) {
    if (!context_.mediaFactory) {
        refuse(request, 480);
        return;
    }
    // An INVITE without a body is legal and passes: it leaves the offer to our side.
    if (!request.body().empty()) {
        const std::string problem =
            Call::Private::isSdp(request.header("Content-Type").value_or(""))
                ? media::sdp::offerProblem(request.body())
                : "not SDP";
        if (!problem.empty()) {
            platform::debugLog(QStringLiteral("SIP: INVITE refused: ") +
                               QString::fromStdString(problem));
            refuse(request, 488);
            return;
        }
    }
    // A QPointer, because announce_ and startIncoming run other code; if the old call is deleted
    // meanwhile, this reads null and the automatic answer is left out.
    QPointer<Call> replaced;
    if (request.hasHeader("Replaces")) {
        const auto headers = request.headers("Replaces");
        auto info = headers.size() == 1 ? parseReplaces(headers.front()) : std::nullopt;
        if (!info) {
            refuse(request, 400);
            return;
        }
        int refusal = 481;
        replaced = findReplaced(*info, refusal);
        if (!replaced) {
            platform::debugLog(
                QStringLiteral("SIP: INVITE with Replaces refused: %1").arg(refusal));
            refuse(request, refusal);
            return;
        }
    }
    Call* call = add(CallDirection::Incoming);
    // From here findReplaced sees the old call as taken and refuses a second INVITE for it with
    // 486.
    call->d_->replaced = replaced;
    announce_(call);
    call->d_->startIncoming(request);
    // The newcomer is answered without asking, with the old call's constraints, but only if it
    // still rings after the announcement and start.
    if (replaced && call->d_->phase == Call::Private::Phase::Ringing)
        call->answer(replaced->d_->constraints);
}

Call* CallRegistry::findReplaced(const ReplacesInfo& info, int& refusal) const {
    using Phase = Call::Private::Phase;
    for (const auto& call : calls_) {
        if (!call || call->isEnded())
            continue;
        const Call::Private& d = *call->d_;
        // The tags are matched from our side: for abc;to-tag=L;from-tag=R, callId must be abc,
        // localTag L and the far end's tag R.
        if (d.dialog.callId != info.callId || d.dialog.localTag != info.toTag)
            continue;
        const bool answered = d.phase == Phase::Accepted || d.phase == Phase::Confirmed;
        // Forking can give one placed INVITE several early dialogs, so the from-tag is searched
        // among the early tags, not compared with remoteTag.
        const bool earlyOfOurs = d.phase == Phase::Inviting &&
                                 std::ranges::find(d.earlyTags, info.fromTag) != d.earlyTags.end();
        if (!earlyOfOurs && !(answered && d.dialog.remoteTag == info.fromTag))
            continue;
        // An answered call may not be taken over when the newcomer asks for an early one only;
        // a call already being taken over by another INVITE keeps that one.
        const bool taken = std::ranges::any_of(calls_, [&](const QPointer<Call>& other) {
            return other && !other->isEnded() && other->d_->replaced == call;
        });
        if ((answered && info.earlyOnly) || taken) {
            refusal = 486;
            return nullptr;
        }
        return call.data();
    }
    // No dialog of ours, or an incoming one still ringing here: nothing this INVITE may replace.
    refusal = 481;
    return nullptr;
}

bool CallRegistry::onStrayResponse(const Message& response) {
    auto cseq = response.cseq();
    if (!cseq || cseq->method != "INVITE")
        return false;
    for (const auto& call : calls_) {
        if (!call || call->direction() != CallDirection::Outgoing)
            continue;
        const Dialog& d = call->d_->dialog;
        // The To tag is not compared, since a forked answer brings its own. The CSeq number must
        // agree: with an invite of CSeq 2, a late answer to CSeq 1 is not taken.
        if (d.callId == response.callId() && d.localTag == response.from()->tag() &&
            call->d_->invite.cseq() && call->d_->invite.cseq()->number == cseq->number)
            return call->d_->onLateInviteResponse(response);
    }
    return false;
}

} // namespace zadi::sip
