// The placing side of a call: offer, INVITE, provisional and final responses, ACK, CANCEL.

#include "sip/call/call_private.h"

#include "platform/debug_log.h"

#include <QCoro/QCoroTask>

#include <algorithm>

namespace zadi::sip {
namespace {

QString qtext(const std::string& text) {
    return QString::fromStdString(text);
}

} // namespace

// The Call-ID and our tag are set before the first event, because handlers may ask for the call's
// id. The media must have been created beforehand; if it is absent, the application still sees
// CallInitiation and then Failed.
void Call::Private::startOutgoing(const std::string& target) {
    dialog.callId = endpoint.newCallId();
    dialog.localTag = endpoint.newTag();
    dialog.localParty = endpoint.localNameAddr();
    dialog.remoteParty = "<" + target + ">";
    dialog.remoteTarget = target;
    if (auto party = parseNameAddr(dialog.remoteParty))
        learnRemoteIdentity(*party);
    emitEvent(CallState::CallInitiation, Originator::Local);
    if (phase == Phase::Ended)
        return;
    if (!media) {
        finish(CallState::Failed, Originator::Local, QStringLiteral("No media"));
        return;
    }
    QCoro::connect(media->createOffer(), &q, [this](const media::SdpResult& offer) {
        // A hangup during this wait has already finished the call, so no INVITE may follow.
        if (phase != Phase::Starting)
            return;
        if (!offer.ok()) {
            finish(CallState::Failed, Originator::Local, qtext(offer.error));
            return;
        }
        sendInvite(offer.sdp);
    });
}

void Call::Private::sendInvite(const std::string& offer) {
    localSdp = offer;
    RequestParts parts;
    parts.method = "INVITE";
    parts.requestUri = dialog.remoteTarget;
    parts.to = dialog.remoteParty;
    parts.from = dialog.localParty;
    parts.fromTag = dialog.localTag;
    parts.callId = dialog.callId;
    parts.cseq = ++dialog.localCseq;
    invite = endpoint.makeRequest(parts);
    addCapabilities(invite);
    for (const auto& [name, value] : inviteHeaders)
        invite.addHeader(name, value);
    invite.setBody(offer, "application/sdp");
    phase = Phase::Inviting;
    emitEvent(CallState::Connecting, Originator::Local);
    // A hangup from the Connecting handler leaves the phase at Inviting and just sets
    // cancelWanted. The INVITE then still goes out and is cancelled at the first provisional
    // response other than 100.
    if (phase != Phase::Inviting)
        return;
    inviteTransaction = endpoint.transactions().sendRequest(
        invite, guarded([this](const Message& response) { onInviteResponse(response); }));
}

// Handles the responses to the INVITE and to its repeat with credentials. The phase stays Inviting
// across that repeat, so both pass the same test.
void Call::Private::onInviteResponse(const Message& response) {
    if (phase != Phase::Inviting)
        return;
    const int code = response.statusCode();
    // 100 tells nothing about the far end; it does not set provisionalSeen, so a wanted CANCEL
    // keeps waiting.
    if (code == 100)
        return;
    if (code < 200) {
        provisionalSeen = true;
        rememberEarlyTag(std::string(response.to()->tag()));
        emitEvent(CallState::Progress, Originator::Remote, qtext(statusText(response)), code);
        if (phase != Phase::Inviting)
            return;
        // Catches a hangup that came before this response. If the Progress handler hung up, hangup
        // has already sent the CANCEL and cancelSent prevents another here.
        if (cancelWanted && !cancelSent) {
            sendCancel();
            return;
        }
        // The first SDP in a provisional response is applied as early media and kept, so that
        // onInviteAccepted can compare it with the SDP of the 2xx.
        if (earlyAnswer.empty() && !sdpBody(response).empty()) {
            earlyAnswer = sdpBody(response);
            QCoro::connect(media->applyAnswer(earlyAnswer), &q,
                           [this](const media::SdpResult& applied) {
                               if (!applied.ok())
                                   platform::debugLog(QStringLiteral("SIP: early media refused: ") +
                                                      qtext(applied.error));
                           });
        }
        return;
    }
    inviteTransaction.reset();
    if (code < 300) {
        onInviteAccepted(response);
        return;
    }
    // Must come before the retry below replaces invite, since this ACK is built from the INVITE
    // that failed.
    acknowledgeFailure(response);
    // No retry once the user has hung up, or the far end would ring for a call nobody wants.
    // Without a retry, the 401 or 407 is reported as the failure.
    if ((code == 401 || code == 407) && !cancelWanted) {
        auto step = inviteChallenges.onFinalResponse(response, invite, endpoint, dialog.localCseq);
        if (step.retry) {
            invite = *step.retry;
            inviteTransaction = endpoint.transactions().sendRequest(
                invite, guarded([this](const Message& r) { onInviteResponse(r); }));
            return;
        }
    }
    if (cancelWanted)
        finish(CallState::Failed, Originator::Local, QStringLiteral("Canceled"), code);
    else
        finish(CallState::Failed, Originator::Remote, qtext(statusText(response)), code);
}

void Call::Private::rememberEarlyTag(const std::string& tag) {
    // A forked INVITE rings at a few phones at most; a far end inventing tags gets no more room.
    constexpr std::size_t kMostEarlyDialogs = 16;
    // Tags a, b, a leave a and b; once 16 are stored, further ones are dropped.
    if (!tag.empty() && earlyTags.size() < kMostEarlyDialogs &&
        std::ranges::find(earlyTags, tag) == earlyTags.end())
        earlyTags.push_back(tag);
}

void Call::Private::onInviteAccepted(const Message& response) {
    dialog = Dialog::asCaller(invite, response);
    // Acknowledged before anything can fail, as the far end repeats its 2xx until the ACK arrives.
    // The dialog has to be replaced first: acknowledge compares the response's tag with it to
    // decide whether to keep the ACK. Later failures end the call with a BYE.
    acknowledge(response, dialog);
    phase = Phase::Accepted;
    if (cancelWanted) {
        // Our CANCEL crossed the answer: the call exists now, so it ends with a BYE.
        sendByeRequest();
        finish(CallState::Failed, Originator::Local, QStringLiteral("Canceled"),
               response.statusCode());
        return;
    }
    emitEvent(CallState::Accepted, Originator::Remote, {}, response.statusCode());
    if (phase != Phase::Accepted)
        return;
    const auto timer = sessionTimerAsCaller(response);
    const std::string body = sdpBody(response);
    // The SDP of the 2xx wins; a 2xx without one falls back on the early answer.
    const std::string answer = body.empty() ? earlyAnswer : body;
    auto confirm = [this, timer, answer] {
        remoteSdp = answer;
        remoteHold = holdsUs(answer);
        phase = Phase::Confirmed;
        startSessionTimer(timer);
        emitEvent(CallState::Confirmed, Originator::Local);
    };
    if (answer.empty()) {
        sendByeRequest();
        finish(CallState::Failed, Originator::Local, QStringLiteral("Missing SDP"), 488);
        return;
    }
    // The media was already given this text. A 183 and a 200 with the same SDP confirm at once,
    // while a 180 without SDP followed by a 200 with one goes on to applyAnswer.
    if (answer == earlyAnswer) {
        confirm();
        return;
    }
    QCoro::connect(
        media->applyAnswer(answer), &q, [this, confirm](const media::SdpResult& applied) {
            // The user may have hung up while the media was working on the answer.
            if (phase != Phase::Accepted)
                return;
            if (!applied.ok()) {
                sendByeRequest();
                finish(CallState::Failed, Originator::Local,
                       QStringLiteral("Bad Media Description: ") + qtext(applied.error), 488);
                return;
            }
            confirm();
        });
}

void Call::Private::acknowledge(const Message& response, const Dialog& dialogOfResponse) {
    // Works on a copy, so building the ACK leaves the caller's dialog as it was. The ACK reuses
    // the CSeq number of the INVITE it belongs to.
    Dialog copy = dialogOfResponse;
    Message ack = copy.request(endpoint, "ACK", response.cseq()->number);
    endpoint.transactions().sendStateless(ack);
    // Kept for this call's own dialog but not for another branch of a fork; onLateInviteResponse
    // sends it again.
    if (response.to()->tag() == dialog.remoteTag)
        ackToAnswer = ack;
}

void Call::Private::acknowledgeFailure(const Message& response) {
    // A failure the transaction layer made up (timeout, lost connection) has no far end to ACK.
    if (response.to()->tag().empty())
        return;
    // The ACK to a failure belongs to the INVITE's transaction, so it is made from the INVITE
    // rather than a dialog, with the To of the response because that has the far end's tag.
    endpoint.transactions().sendStateless(sameTransaction(invite, "ACK", *response.header("To")));
}

void Call::Private::sendCancel() {
    cancelSent = true;
    // The response to the CANCEL is ignored: what became of the call is told by the final response
    // to the INVITE.
    endpoint.transactions().sendRequest(sameTransaction(invite, "CANCEL", *invite.header("To")),
                                        {});
}

// Each path returns true. A late failure is acknowledged again; a 2xx is told apart by its To tag:
// our own dialog's tag means a repeat, another tag means a second phone answered.
bool Call::Private::onLateInviteResponse(const Message& response) {
    const int code = response.statusCode();
    if (code < 200)
        return true;
    if (code >= 300) {
        acknowledgeFailure(response);
        return true;
    }
    if (response.to()->tag() == dialog.remoteTag) {
        if (ackToAnswer)
            endpoint.transactions().sendStateless(*ackToAnswer);
        return true;
    }
    // Another branch of a forked INVITE answered too: take it and end it at once.
    Dialog other = Dialog::asCaller(invite, response);
    // This other dialog is local to the function, so ending it leaves the call's own dialog and
    // media alone.
    acknowledge(response, other);
    endpoint.transactions().sendRequest(other.request(endpoint, "BYE"), {});
    return true;
}

} // namespace zadi::sip
