/*
 * Keeps the list of a line's calls and routes SIP traffic to them. A new INVITE is checked,
 * refused without creating a call or turned into one; other requests are matched by dialog, a
 * CANCEL by the INVITE it names, and stray responses by the INVITE we sent. The calls are owned by
 * the QObject passed in, so the list holds only QPointers, which must be tested before use. A call
 * leaves the list through the `finished` callback in the shared context, which can happen while
 * the registry is calling into it.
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
    , context_{endpoint, mediaFactory, reconnectQueue, {}}
    , announce_(std::move(announce)) {
    context_.finished = [this](Call* call) {
        // Also drops entries whose call has been deleted in the meantime.
        std::erase_if(calls_, [call](const QPointer<Call>& c) { return !c || c == call; });
    };
}

CallRegistry::~CallRegistry() {
    context_.finished = {};
}

Call* CallRegistry::add(CallDirection direction) {
    auto* call = new Call(context_, direction, &owner_);
    calls_.emplace_back(call);
    return call;
}

Call* CallRegistry::place(const std::string& targetUri,
                          const media::AudioConstraints& constraints) {
    Call* call = add(CallDirection::Outgoing);
    call->d_->createMedia(constraints);
    announce_(call);
    call->d_->startOutgoing(targetUri);
    return call;
}

// Returns a copy, so hangupAll and the other loops over it can go on when a call ends and
// `finished` erases it from `calls_`.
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

// Answers without a Call. The response still needs a local tag, so a fresh one is made for it.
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

// A CANCEL is matched by the topmost Via branch and the Call-ID it shares with its INVITE. Dialog
// tags are no help, since the sender has not had to learn ours yet.
Call* CallRegistry::findInvite(const Message& cancel) const {
    auto via = cancel.topVia();
    if (!via)
        return nullptr;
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
    // A tag in To marks a request inside an existing dialog. An INVITE with one is a re-INVITE and
    // goes to its call; one without starts a new call.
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

// Everything that can refuse the INVITE is checked before add, so the application never hears of a
// refused call.
void CallRegistry::onNewInvite(const Message& request) {
    if (!context_.mediaFactory) {
        refuse(request, 480);
        return;
    }
    if (!request.body().empty()) {
        // An empty `problem` means the offer can be used. An INVITE without a body skips this
        // check, as we make the offer then.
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
    QPointer<Call> replaced;
    if (auto header = request.header("Replaces")) {
        auto info = parseReplaces(*header);
        for (const auto& call : calls_) {
            if (!info || !call || !call->isEstablished())
                continue;
            const Dialog& d = call->d_->dialog;
            // The tags are compared from our side: a call with local tag "a" and remote tag "b"
            // matches a Replaces with to-tag "a" and from-tag "b". Only established calls can be
            // replaced.
            if (d.callId == info->callId && d.localTag == info->toTag &&
                d.remoteTag == info->fromTag)
                replaced = call;
        }
        if (!replaced) {
            refuse(request, 481);
            return;
        }
    }
    Call* call = add(CallDirection::Incoming);
    call->d_->replaced = replaced;
    announce_(call);
    call->d_->startIncoming(request);
    // A replacing call is answered without asking the user, with the audio constraints of the old
    // one. Both checks are needed because handlers run during startIncoming and may have settled
    // this call or deleted the old one.
    if (replaced && call->d_->phase == Call::Private::Phase::Ringing)
        call->answer(replaced->d_->constraints);
}

// The remote tag is not compared, because a different one is how onLateInviteResponse recognises
// another branch. The CSeq number keeps out responses to our later re-INVITEs.
bool CallRegistry::onStrayResponse(const Message& response) {
    auto cseq = response.cseq();
    if (!cseq || cseq->method != "INVITE")
        return false;
    for (const auto& call : calls_) {
        if (!call || call->direction() != CallDirection::Outgoing)
            continue;
        const Dialog& d = call->d_->dialog;
        if (d.callId == response.callId() && d.localTag == response.from()->tag() &&
            call->d_->invite.cseq() && call->d_->invite.cseq()->number == cseq->number)
            return call->d_->onLateInviteResponse(response);
    }
    return false;
}

} // namespace zadi::sip
