// The receiving side of a call: ringing, answer, reject, CANCEL and the ACK that confirms it.

#include "sip/call/call_private.h"

#include <QCoro/QCoroTask>

namespace zadi::sip {
namespace {

// 64 times SIP's default T1 of 500 ms, 64 * 0.5 s = 32 s: the time after which a callee stops
// waiting for the ACK to its 2xx.
constexpr auto kAckWait = std::chrono::seconds(32);

} // namespace

// The INVITE must have a usable From. The dialog with our new tag comes first, because the
// responses and the call's id are built from it.
void Call::Private::startIncoming(const Message& request) {
    invite = request;
    dialog = Dialog::asCallee(request, endpoint.newTag());
    learnRemoteIdentity(*request.from());
    remoteSdp = std::string(request.body());
    offerInAnswer = remoteSdp.empty();
    remoteHold = !offerInAnswer && holdsUs(remoteSdp);
    phase = Phase::Ringing;
    respond(invite, 100);
    emitEvent(CallState::CallInitiation, Originator::Remote);
    // A handler of the event may already have answered, rejected or hung up; 180 is then no longer
    // sent.
    if (phase != Phase::Ringing)
        return;
    respond(invite, 180);
    emitEvent(CallState::Progress, Originator::Local);
}

void Call::Private::answer(const media::AudioConstraints& audio) {
    if (phase != Phase::Ringing)
        return;
    phase = Phase::Answering;
    if (!createMedia(audio)) {
        // Private's reject does not test the phase, so it also works here, where the phase is
        // already Answering.
        reject(480);
        return;
    }
    auto onLocal = [this](const media::SdpResult& local) {
        // The description is made asynchronously; if a CANCEL or a hangup ended the call
        // meanwhile, the INVITE already has its final response and the result is dropped.
        if (phase != Phase::Answering)
            return;
        if (!local.ok()) {
            respond(invite, 488);
            finish(CallState::Failed, Originator::Local,
                   QStringLiteral("Bad Media Description: ") + QString::fromStdString(local.error),
                   488);
            return;
        }
        sendAnswer(local.sdp);
    };
    if (offerInAnswer)
        QCoro::connect(media->createOffer(), &q, onLocal);
    else
        QCoro::connect(media->createAnswer(remoteSdp), &q, onLocal);
}

void Call::Private::addSessionHeaders(Message& response, const Message& request) {
    addCapabilities(response);
    // Stored even when no timer was agreed, because onAck starts the session timer from this value
    // once the call is confirmed.
    sessionTimer = sessionTimerAsCallee(request);
    if (sessionTimer) {
        response.addHeader("Session-Expires", sessionTimer->header);
        if (sessionTimer->requireTimer)
            response.addHeader("Require", "timer");
    }
}

void Call::Private::sendAnswer(const std::string& sdp) {
    localSdp = sdp;
    Message ok = dialogResponse(endpoint, invite, 200, dialog.localTag);
    addSessionHeaders(ok, invite);
    ok.setBody(sdp, "application/sdp");
    respond(invite, ok);
    // The phase and the ACK timer are in place before the event, so a handler that hangs up takes
    // the path for an answered call, with a BYE.
    phase = Phase::Accepted;
    ackTimeout = endpoint.clock().singleShot(kAckWait, guarded([this] {
                                                 if (phase != Phase::Accepted)
                                                     return;
                                                 sendByeRequest();
                                                 finish(CallState::Ended, Originator::Remote,
                                                        QStringLiteral("No ACK"));
                                             }));
    emitEvent(CallState::Accepted, Originator::Local);
}

void Call::Private::reject(int code) {
    respond(invite, code);
    finish(CallState::Failed, Originator::Local, QStringLiteral("Rejected"), code);
}

void Call::Private::onCancel(const Message& cancel) {
    // A CANCEL is a transaction of its own and gets its 200 in any phase. The INVITE then gets
    // 487, unless its final response has already gone out.
    respond(cancel, 200);
    if (phase != Phase::Ringing && phase != Phase::Answering)
        return;
    respond(invite, 487);
    finish(CallState::Failed, Originator::Remote, QStringLiteral("Canceled"), 487);
}

void Call::Private::onAck(const Message& ack) {
    const bool withAnswer = !sdpBody(ack).empty();
    // This ACK completes an offerless re-INVITE of the far end. The flag is cleared before the
    // answer is applied, so a repeated ACK does not apply it twice, and remoteSdp keeps its old
    // value if the media refuses the answer.
    if (phase == Phase::Confirmed && answerInAck) {
        answerInAck = false;
        if (withAnswer)
            QCoro::connect(media->applyAnswer(std::string(ack.body())), &q,
                           [this, sdp = std::string(ack.body())](const media::SdpResult& r) {
                               if (r.ok())
                                   remoteSdp = sdp;
                           });
        return;
    }
    // An ACK to a 2xx carries the CSeq number of its INVITE: for an INVITE numbered 7, an ACK
    // numbered 8 is ignored. A repeated ACK stops here too, since the phase is then Confirmed.
    if (phase != Phase::Accepted || ack.cseq()->number != invite.cseq()->number)
        return;
    // Cancelled before the answer is applied, so that the timeout cannot end the call while the
    // media is still working.
    ackTimeout.cancel();
    auto confirm = [this] {
        phase = Phase::Confirmed;
        startSessionTimer(sessionTimer);
        emitEvent(CallState::Confirmed, Originator::Remote);
        // A handler of Confirmed may have ended this call; the one it was to replace is then left
        // alone.
        if (!replaced || phase != Phase::Confirmed)
            return;
        // An early call of ours is cancelled; an answered one is ended.
        if (replaced->d_->phase == Phase::Inviting)
            replaced->hangup();
        else
            replaced->d_->sendBye(QStringLiteral("Replaced"));
    };
    if (!offerInAnswer) {
        confirm();
        return;
    }
    // Our offer went out in the 2xx, so the answer has to be here. The INVITE already has its 2xx,
    // so the far end gets a BYE; 488 appears in the local event alone.
    if (!withAnswer) {
        sendByeRequest();
        finish(CallState::Failed, Originator::Local, QStringLiteral("Missing SDP"), 488);
        return;
    }
    const std::string answer(ack.body());
    QCoro::connect(media->applyAnswer(answer), &q,
                   [this, answer, confirm](const media::SdpResult& applied) {
                       // The call may have ended while the answer was being applied.
                       if (phase != Phase::Accepted)
                           return;
                       if (!applied.ok()) {
                           sendByeRequest();
                           finish(CallState::Failed, Originator::Local,
                                  QStringLiteral("Bad Media Description"), 488);
                           return;
                       }
                       remoteSdp = answer;
                       remoteHold = holdsUs(answer);
                       confirm();
                   });
}

} // namespace zadi::sip
