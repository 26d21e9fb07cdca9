#pragma once
// The inside of a call: dialog, INVITE transactions, media, hold, session timer,
// transfer state and what a dropped connection left to do. Shared by the source files that each
// handle one side of the call.

#include "media/audio_constraints.h"
#include "media/media_session.h"
#include "sip/call/call.h"
#include "sip/call/call_context.h"
#include "sip/call/dialog.h"
#include "sip/call/session_timer.h"
#include "sip/core/challenge_responder.h"
#include "sip/core/endpoint.h"

#include <QPointer>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zadi::sip {

// A header line as a name and a value.
using HeaderLine = std::pair<std::string, std::string>;

struct Call::Private {
    enum class Phase {
        Starting,  // outgoing: making the offer
        Inviting,  // outgoing: INVITE sent, no final response yet
        Ringing,   // incoming: waiting for the user
        Answering, // incoming: making the answer
        Accepted,  // 2xx sent or received, ACK not yet
        Confirmed,
        Ended,
    };

    Private(Call& call, CallContext& context, CallDirection direction);

    // `f` wrapped so that it does nothing once the call is gone (for transactions, timers and
    // media tasks that may finish after the call).
    template <typename F> auto guarded(F f) {
        return [guard = QPointer<Call>(&q), f = std::move(f)](auto&&... args) {
            if (guard)
                f(std::forward<decltype(args)>(args)...);
        };
    }

    // call.cpp
    void emitEvent(CallState state, Originator originator, const QString& cause = {},
                   int statusCode = 0);
    // Reports the final event once, stops every timer and the media, and lets the call go.
    void finish(CallState state, Originator originator, const QString& cause, int statusCode = 0);
    bool createMedia(const media::AudioConstraints& constraints);
    void learnRemoteIdentity(const NameAddr& party);
    void respond(const Message& request, int code, std::string_view reason = {});
    void respond(const Message& request, const Message& response);
    static bool isSdp(std::string_view contentType);
    // The body of `message` when it is a non-empty SDP, else "".
    static std::string sdpBody(const Message& message);
    // The far end holds us when its description sends only or nothing.
    static bool holdsUs(std::string_view sdp);
    // Allow and Supported, for INVITEs and their 2xx.
    static void addCapabilities(Message& message);
    // Allow, Supported and the session timer we grant, for a 2xx to an INVITE or UPDATE.
    void addSessionHeaders(Message& response, const Message& request);

    // call_outgoing.cpp
    void startOutgoing(const std::string& target);
    void sendInvite(const std::string& offer);
    void onInviteResponse(const Message& response);
    void onInviteAccepted(const Message& response);
    void acknowledge(const Message& response, const Dialog& dialogOfResponse);
    void acknowledgeFailure(const Message& response);
    void sendCancel();
    // A 2xx or failure to our INVITE that arrived after its transaction ended.
    bool onLateInviteResponse(const Message& response);
    // The To tag of a provisional response: an early dialog an INVITE with Replaces may name.
    void rememberEarlyTag(const std::string& tag);

    // call_incoming.cpp
    void startIncoming(const Message& request);
    void answer(const media::AudioConstraints& constraints);
    void sendAnswer(const std::string& sdp);
    void reject(int code);
    void onCancel(const Message& cancel);
    void onAck(const Message& ack);

    // call_in_dialog.cpp
    void onInDialogRequest(const Message& request);
    void onBye(const Message& request);
    void onReoffer(const Message& request);
    // BYE on the wire only; sendBye also ends the call with Ended.
    void sendByeRequest();
    void sendBye(const QString& cause);
    bool changeHold(bool hold);
    // A re-INVITE with our description in the state `hold` asks for (a hold change or a
    // session refresh).
    void startReinvite(bool hold);
    void sendReinvite(const Message& request);
    void onReinviteResponse(const Message& request, const Message& response);
    void startSessionTimer(std::optional<SessionTimerTerms> terms);
    void onSessionTimer();

    // call_connection.cpp
    // The line's connection dropped: an established call waits to tell the far end where it is
    // now; a far end that rings for our cut-off INVITE gets a CANCEL later.
    void onConnectionLost();
    // The line is connected (and registered) again: the re-INVITE that makes the far end's
    // requests reach us over the new connection.
    void retarget();

    // call_transfer.cpp
    bool refer(const std::string& target, const std::optional<ReplacesInfo>& replaces);
    void sendRefer(const Message& request);
    void onReferResponse(const Message& request, const Message& response);
    void onReferNotify(const Message& request);
    void onIncomingRefer(const Message& request);
    // The far end's REFER was accepted: hold this call and place the one it asks for.
    void followRefer(const std::string& target, std::vector<HeaderLine> headers,
                     const QString& referredBy);
    // How the call placed for the far end's REFER goes, told to the far end by NOTIFY.
    void onTransferCallEvent(const CallEvent& event);
    void sendReferNotify(int statusCode, bool final);

    Call& q;
    CallContext& context;
    Endpoint& endpoint;
    const CallDirection direction;
    Phase phase = Phase::Starting;

    Dialog dialog;
    QString remoteName;
    QString remoteUser;
    QString remoteUri;

    // The initial INVITE, sent or received, and its transaction.
    Message invite;
    std::optional<TransactionId> inviteTransaction;
    ChallengeResponder inviteChallenges;
    bool provisionalSeen = false;
    // Outgoing: the far ends' tags of the early dialogs the INVITE made (one per forked branch).
    std::vector<std::string> earlyTags;
    // Outgoing: what the initial INVITE carries besides the usual headers (a transfer's
    // Referred-By and Replaces).
    std::vector<HeaderLine> inviteHeaders;
    bool cancelWanted = false;
    bool cancelSent = false;
    std::string earlyAnswer;
    // Incoming: the INVITE carried no offer, so ours goes in the 2xx and the answer in the ACK.
    bool offerInAnswer = false;
    platform::TimerHandle ackTimeout;
    // Our ACK to the 2xx, sent again for every retransmitted 2xx.
    std::optional<Message> ackToAnswer;

    std::unique_ptr<media::MediaSession> media;
    media::AudioConstraints constraints;
    bool streamReported = false;
    std::string remoteSdp;
    std::string localSdp;
    bool muted = false;
    bool localHold = false;
    bool remoteHold = false;

    // A re-INVITE of ours under way, and the hold state it asks for.
    bool reinviting = false;
    bool reinviteHold = false;
    ChallengeResponder reinviteChallenges;
    platform::TimerHandle glareRetry;
    // A re-INVITE of the far end being answered; an offerless one gets our offer in the 2xx
    // and brings its answer in the ACK.
    bool answeringReoffer = false;
    bool answerInAck = false;

    std::optional<SessionTimerTerms> sessionTimer;
    platform::TimerHandle sessionTimerHandle;

    // The connection dropped during the call and no re-INVITE of ours has been answered 2xx
    // since (a 2xx makes the far end take our Contact over the new connection as its target).
    bool retargetPending = false;
    platform::TimerHandle retargetRetry;

    // Our REFER is under way until a NOTIFY or a failure says how it ended.
    bool referring = false;
    ChallengeResponder referChallenges;
    // The far end's REFER: acceptable while its event is being reported, then accepted or not.
    bool referAcceptable = false;
    bool referAccepted = false;
    std::optional<Message> incomingRefer;
    // The call placed for the far end's REFER, and whether we held this call for it.
    QPointer<Call> transferCall;
    bool heldForTransfer = false;
    // A call placed for a REFER: the call that carried it, and who asked for the transfer.
    QPointer<Call> referrer;
    QString referredBy;
    // An INVITE with Replaces made this call stand in for that one.
    QPointer<Call> replaced;
};

} // namespace zadi::sip
