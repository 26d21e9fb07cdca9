// Requests inside an established call: BYE, re-INVITE and UPDATE (hold by the far end, session
// refreshes), our own re-INVITEs for hold and resume, and the session timer.

#include "sip/call/call_private.h"

#include "media/sdp_text.h"
#include "platform/debug_log.h"
#include "sip/core/reconnect_queue.h"

#include <QCoro/QCoroTask>

namespace zadi::sip {
namespace {

using namespace std::chrono_literals;

// The o= line holds the session id and version, so two descriptions with equal lines are the same
// version of one session. Without such a line the result is empty.
std::string originLine(std::string_view sdp) {
    for (auto& line : media::sdp::splitLines(sdp))
        if (line.starts_with("o="))
            return line;
    return {};
}

} // namespace

void Call::Private::onInDialogRequest(const Message& request) {
    const std::string_view method = request.method();
    // Handled ahead of the sequence check, because an ACK carries the CSeq number of its INVITE
    // and would be refused as old. An ACK is never answered either.
    if (method == "ACK") {
        onAck(request);
        return;
    }
    const std::uint32_t cseq = request.cseq()->number;
    // Numbers must rise, though gaps are fine: after 7, another 7 gets 500 while 9 is taken. The
    // first request is accepted with any number.
    if (dialog.remoteCseq && cseq <= *dialog.remoteCseq && method != "CANCEL") {
        respond(request, 500, "Out of Order");
        return;
    }
    dialog.remoteCseq = cseq;
    if (method == "BYE")
        onBye(request);
    else if (method == "INVITE" || method == "UPDATE")
        onReoffer(request);
    else if (method == "REFER")
        onIncomingRefer(request);
    else if (method == "NOTIFY")
        onReferNotify(request);
    else if (method == "INFO" || method == "OPTIONS")
        respond(request, 200);
    else
        respond(request, 405);
}

void Call::Private::onBye(const Message& request) {
    respond(request, 200);
    // The far end gave up before we answered. Its INVITE still needs a final response of its own
    // besides the 200 for the BYE, and the call counts as failed, not ended.
    if (phase == Phase::Ringing || phase == Phase::Answering) {
        respond(invite, 487);
        finish(CallState::Failed, Originator::Remote, QStringLiteral("Canceled"), 487);
        return;
    }
    finish(CallState::Ended, Originator::Remote, QStringLiteral("BYE"));
}

void Call::Private::onReoffer(const Message& request) {
    const bool isInvite = request.method() == "INVITE";
    // One offer is handled at a time. While an earlier one is being answered, or before the call
    // is confirmed, the far end is told to retry in a second.
    if (phase != Phase::Confirmed || answeringReoffer) {
        Message busy =
            dialogResponse(endpoint, request, 500, dialog.localTag, "Server Internal Error");
        busy.addHeader("Retry-After", "1");
        respond(request, busy);
        return;
    }
    // Glare: our own re-INVITE is still open. onReinviteResponse handles the same status when it
    // is sent to us.
    if (isInvite && reinviting) {
        respond(request, 491);
        return;
    }
    const std::string body(request.body());
    // Sends the 200 and restarts the session timer, since an accepted request refreshes the
    // session. The request is captured by value because the answer may be ready only after this
    // method has returned.
    auto accept = [this, request](const std::string& sdp) {
        Message ok = dialogResponse(endpoint, request, 200, dialog.localTag);
        addSessionHeaders(ok, request);
        if (!sdp.empty())
            ok.setBody(sdp, "application/sdp");
        respond(request, ok);
        startSessionTimer(sessionTimer);
    };
    if (body.empty()) {
        // A refresh, or an INVITE asking for our offer (its answer comes in the ACK).
        answerInAck = isInvite;
        // An INVITE without a body gets our current description as the offer; an UPDATE without
        // one gets an empty 200.
        accept(isInvite ? localSdp : std::string());
        return;
    }
    // Refused before any state changes, so the session goes on under the old descriptions.
    if (!isSdp(request.header("Content-Type").value_or("")) ||
        !media::sdp::offerProblem(body).empty()) {
        respond(request, 488);
        return;
    }
    if (originLine(body) == originLine(remoteSdp)) {
        // The same session version: nothing changed, the far end only refreshes the session.
        accept(localSdp);
        return;
    }
    answeringReoffer = true;
    QCoro::connect(media->createAnswer(body), &q,
                   [this, request, body, accept](const media::SdpResult& answer) {
                       // Cleared ahead of the early returns; otherwise each later offer would be
                       // turned away with 500.
                       answeringReoffer = false;
                       // The call may have ended while the answer was being made.
                       if (phase != Phase::Confirmed)
                           return;
                       if (!answer.ok()) {
                           respond(request, 488);
                           return;
                       }
                       localSdp = answer.sdp;
                       remoteSdp = body;
                       accept(answer.sdp);
                       // Only a change is reported: a second sendonly offer while remoteHold is
                       // already true emits nothing.
                       const bool held = holdsUs(body);
                       if (held == remoteHold)
                           return;
                       remoteHold = held;
                       emitEvent(held ? CallState::Hold : CallState::Unhold, Originator::Remote);
                   });
}

void Call::Private::sendByeRequest() {
    // A hang-up while the connection is down goes out once it is back.
    context.reconnectQueue.send(dialog.request(endpoint, "BYE"));
}

// The BYE is built and handed over before finish, which tears the call down and reports Ended with
// this cause.
void Call::Private::sendBye(const QString& cause) {
    if (phase == Phase::Ended)
        return;
    sendByeRequest();
    finish(CallState::Ended, Originator::Local, cause);
}

// True means only that the re-INVITE was started. localHold and the Hold or Unhold event follow
// once the far end's answer has been applied.
bool Call::Private::changeHold(bool hold) {
    if (phase != Phase::Confirmed || reinviting || localHold == hold || !media)
        return false;
    startReinvite(hold);
    return true;
}

// Also used for session refreshes and after a reconnect, with the current localHold. The wanted
// state waits in reinviteHold, and reinviting keeps other offers of ours away until the exchange
// is over.
void Call::Private::startReinvite(bool hold) {
    reinviting = true;
    reinviteHold = hold;
    // The direction is set before createOffer so that the offer can reflect it: inactive if both
    // sides hold, sendonly if only we do.
    if (hold)
        media->setDirection(remoteHold ? media::MediaDirection::Inactive
                                       : media::MediaDirection::SendOnly);
    else
        media->setDirection(media::MediaDirection::SendRecv);
    QCoro::connect(media->createOffer(), &q, [this](const media::SdpResult& offer) {
        if (phase != Phase::Confirmed)
            return;
        if (!offer.ok()) {
            reinviting = false;
            platform::debugLog(QStringLiteral("SIP: re-offer failed: ") +
                               QString::fromStdString(offer.error));
            return;
        }
        localSdp = offer.sdp;
        Message request = dialog.request(endpoint, "INVITE");
        addCapabilities(request);
        // We send this request, so refresher=uac names us. An interval of 1800 gives
        // "1800;refresher=uac".
        if (sessionTimer)
            request.addHeader("Session-Expires",
                              std::to_string(sessionTimer->interval) + ";refresher=uac");
        request.setBody(offer.sdp, "application/sdp");
        sendReinvite(request);
    });
}

// Serves the first attempt as well as the repeats after a challenge or glare. The request is kept
// with the callback because the ACK and any repeat are derived from it.
void Call::Private::sendReinvite(const Message& request) {
    endpoint.transactions().sendRequest(request, guarded([this, request](const Message& response) {
                                            onReinviteResponse(request, response);
                                        }));
}

void Call::Private::onReinviteResponse(const Message& request, const Message& response) {
    const int code = response.statusCode();
    if (code < 200 || phase != Phase::Confirmed)
        return;
    if (code < 300) {
        // A 2xx shows that the far end got a request over the current connection, so retarget has
        // nothing left to do.
        retargetPending = false;
        // The ACK for a 2xx is a new request in the dialog but must repeat the CSeq number of the
        // INVITE. It goes out before the answer is applied, so slow media cannot delay it.
        Message ack = dialog.request(endpoint, "ACK", request.cseq()->number);
        endpoint.transactions().sendStateless(ack);
        const std::string answer(response.body());
        // Terms in the response replace the old ones. Without them the present timer starts
        // afresh, or stays off if there was none.
        if (auto terms = sessionTimerAsCaller(response))
            startSessionTimer(terms);
        else
            startSessionTimer(sessionTimer);
        QCoro::connect(
            media->applyAnswer(answer), &q, [this, answer](const media::SdpResult& applied) {
                reinviting = false;
                if (phase != Phase::Confirmed)
                    return;
                if (!applied.ok()) {
                    platform::debugLog(QStringLiteral("SIP: re-answer refused: ") +
                                       QString::fromStdString(applied.error));
                    return;
                }
                remoteSdp = answer;
                // A refresh asks for the state we already have and so reports no event.
                if (reinviteHold == localHold)
                    return;
                localHold = reinviteHold;
                emitEvent(localHold ? CallState::Hold : CallState::Unhold, Originator::Local);
            });
        return;
    }
    // Unlike the ACK for a 2xx, this one is derived from the INVITE itself, with the To header of
    // the response. A response without a To tag gets none.
    if (!response.to()->tag().empty())
        endpoint.transactions().sendStateless(
            sameTransaction(request, "ACK", *response.header("To")));
    if (code == 401 || code == 407) {
        auto step =
            reinviteChallenges.onFinalResponse(response, request, endpoint, dialog.localCseq);
        // reinviting stays set during the retry. If no retry is possible, the challenge is treated
        // below like any other refusal.
        if (step.retry) {
            sendReinvite(*step.retry);
            return;
        }
    }
    reinviteChallenges.reset();
    if (code == 491) {
        // Both sides re-offered at once: the owner of the Call-ID waits longer (RFC 3261 14.1).
        const auto wait = direction == CallDirection::Outgoing
                              ? endpoint.randomDelay(2100ms, 4000ms)
                              : endpoint.randomDelay(0ms, 2000ms);
        glareRetry = endpoint.clock().singleShot(
            wait, guarded([this, request] {
                // The repeat needs a fresh CSeq number, as a used one would be rejected as out of
                // order: INVITE 5 goes out again as 6 if nothing was sent in between.
                if (phase == Phase::Confirmed)
                    sendReinvite(endpoint.resend(request, ++dialog.localCseq));
            }));
        return;
    }
    reinviting = false;
    // Timeout and unknown dialog mean the far end no longer has the call, so it ends without a
    // BYE.
    if (code == 408 || code == 481) {
        finish(CallState::Ended, Originator::Remote, QString::fromStdString(statusText(response)),
               code);
        return;
    }
    platform::debugLog(QStringLiteral("SIP: re-INVITE refused: ") +
                       QString::fromStdString(statusText(response)));
    // startReinvite had already switched the direction. localHold still has the old value, so a
    // refused hold puts the media back to sendrecv.
    media->setDirection(
        localHold ? (remoteHold ? media::MediaDirection::Inactive : media::MediaDirection::SendOnly)
                  : media::MediaDirection::SendRecv);
}

// Replaces a running timer, so at most one is pending; nullopt turns it off. The timer fires once
// and is armed again by the next refresh.
void Call::Private::startSessionTimer(std::optional<SessionTimerTerms> terms) {
    sessionTimer = terms;
    sessionTimerHandle.cancel();
    if (!terms)
        return;
    sessionTimerHandle =
        endpoint.clock().singleShot(terms->deadline(), guarded([this] { onSessionTimer(); }));
}

void Call::Private::onSessionTimer() {
    if (phase != Phase::Confirmed || !sessionTimer)
        return;
    // Refreshing was the far end's task and the deadline has passed, so the session is taken as
    // dead.
    if (!sessionTimer->weRefresh) {
        sendBye(QStringLiteral("Session Timer Expired"));
        return;
    }
    // The re-INVITE under way refreshes the session if it succeeds, and its 2xx replaces this
    // one-second wait with a full interval.
    if (reinviting) {
        sessionTimerHandle = endpoint.clock().singleShot(1s, guarded([this] { onSessionTimer(); }));
        return;
    }
    // Passing the current hold state makes this a pure refresh.
    startReinvite(localHold);
}

} // namespace zadi::sip
