/*
 * Holds what the two directions of a call share: reporting events, ending the call, creating its
 * media and sending responses, plus the public methods, which mostly check the phase and forward
 * to Private. The phase is the state that ties it together: each step tests it before acting, and
 * finish moves it to Ended, after which late callbacks and repeated requests find nothing to do.
 * Events go out as Qt signals, so a directly connected handler can hang up or answer in the middle
 * of a step. Code that continues after an event therefore has to look at the phase again.
 */
#include "sip/call/call_private.h"

#include "media/sdp_text.h"
#include "platform/debug_log.h"
#include "sip/core/allowed_methods.h"

#include <QCoreApplication>

namespace zadi::sip {
namespace {

// The media paces the digits; each sounds for this long.
constexpr auto kDtmfTone = std::chrono::milliseconds(100);

} // namespace

Call::Private::Private(Call& call, CallContext& ctx, CallDirection dir)
    : q(call)
    , context(ctx)
    , endpoint(ctx.endpoint)
    , direction(dir) {}

void Call::Private::emitEvent(CallState state, Originator originator, const QString& cause,
                              int statusCode) {
    emit q.event(CallEvent{state, originator, cause, statusCode});
}

void Call::Private::finish(CallState state, Originator originator, const QString& cause,
                           int statusCode) {
    if (phase == Phase::Ended)
        return;
    // Set before anything else, so that a handler of the final event that calls hangup, or a media
    // callback still under way, finds the call over and no second final event goes out.
    phase = Phase::Ended;
    ackTimeout.cancel();
    glareRetry.cancel();
    retargetRetry.cancel();
    sessionTimerHandle.cancel();
    if (media) {
        // Disconnected before close, so that a signal raised by closing cannot come back into this
        // call.
        QObject::disconnect(media.get(), nullptr, &q, nullptr);
        media->close();
        // A pending offer or answer of the session may still resume: let it go later.
        media.release()->deleteLater();
    }
    platform::debugLog(QStringLiteral("SIP: call %1 %2 (%3)").arg(q.id(), toString(state), cause));
    emitEvent(state, originator, cause, statusCode);
    // The owner hears of the end after the application has seen the final event. The object
    // outlives both, since deleteLater waits for the event loop, so callers further up the stack
    // may still read the phase.
    if (context.finished)
        context.finished(&q);
    q.deleteLater();
}

// Fails when there is no factory or it returns nothing; answer turns that into a 480. The
// constraints are kept in either case.
bool Call::Private::createMedia(const media::AudioConstraints& audio) {
    constraints = audio;
    if (context.mediaFactory)
        media = context.mediaFactory(audio);
    if (!media)
        return false;
    QObject::connect(media.get(), &media::MediaSession::connected, &q, [this] {
        // Stream is reported at most once per call, even if the media signals connected again.
        if (streamReported || phase == Phase::Ended)
            return;
        streamReported = true;
        emitEvent(CallState::Stream, Originator::Remote);
    });
    QObject::connect(media.get(), &media::MediaSession::failed, &q, [this](const QString& reason) {
        platform::debugLog(QStringLiteral("SIP: media of call %1 failed: %2").arg(q.id(), reason));
        // A call whose media broke is a failed call, however far it got.
        if (phase == Phase::Confirmed || phase == Phase::Accepted) {
            // sendByeRequest rather than sendBye, because sendBye would report the call as Ended
            // while this one must be reported as Failed.
            sendByeRequest();
            finish(CallState::Failed, Originator::Local, reason);
        } else {
            // Before the answer, hangup picks the way out by phase: an INVITE under way is
            // cancelled, a ringing call is rejected with 480.
            q.hangup();
        }
    });
    QObject::connect(media.get(), &media::MediaSession::dtmfReceived, &q,
                     [this](char tone) { emit q.dtmfReceived(QChar::fromLatin1(tone)); });
    return true;
}

void Call::Private::learnRemoteIdentity(const NameAddr& party) {
    remoteName = QString::fromStdString(party.displayName);
    remoteUser = QString::fromStdString(party.uri.user);
    remoteUri = QString::fromStdString(party.uri.toString());
}

// Uses our local tag, so the dialog must be set up before the first response, as startIncoming
// does.
void Call::Private::respond(const Message& request, int code, std::string_view reason) {
    respond(request, dialogResponse(endpoint, request, code, dialog.localTag, reason));
}

void Call::Private::respond(const Message& request, const Message& response) {
    endpoint.transactions().respond(request, response);
}

bool Call::Private::isSdp(std::string_view contentType) {
    auto type = parseMediaType(contentType);
    return type && type->is("application", "sdp");
}

std::string Call::Private::sdpBody(const Message& message) {
    if (!isSdp(message.header("Content-Type").value_or("")))
        return {};
    return std::string(message.body());
}

void Call::Private::addCapabilities(Message& message) {
    message.addHeader("Allow", allowHeaderValue());
    message.addHeader("Supported", "replaces, timer");
}

bool Call::Private::holdsUs(std::string_view sdp) {
    const auto direction = media::sdp::direction(sdp);
    if (direction == media::MediaDirection::SendOnly ||
        direction == media::MediaDirection::Inactive)
        return true;
    // The older way to hold a call: a null connection address instead of a direction attribute.
    // The whole line has to match.
    for (const auto& line : media::sdp::splitLines(sdp))
        if (line == "c=IN IP4 0.0.0.0")
            return true;
    return false;
}

Call::Call(CallContext& context, CallDirection direction, QObject* parent)
    : QObject(parent)
    , d_(std::make_unique<Private>(*this, context, direction)) {}

// Matters for a call destroyed without finish; after finish the media pointer is already null.
Call::~Call() {
    if (d_->media)
        d_->media->close();
}

QString Call::id() const {
    return QString::fromStdString(d_->dialog.callId + d_->dialog.localTag);
}

CallDirection Call::direction() const {
    return d_->direction;
}

QString Call::remoteDisplayName() const {
    return d_->remoteName;
}

QString Call::remoteUser() const {
    return d_->remoteUser;
}

QString Call::remoteUri() const {
    return d_->remoteUri;
}

QString Call::sipCallId() const {
    return QString::fromStdString(d_->dialog.callId);
}

QString Call::localTag() const {
    return QString::fromStdString(d_->dialog.localTag);
}

QString Call::remoteTag() const {
    return QString::fromStdString(d_->dialog.remoteTag);
}

// Accepted is not enough: until the ACK has arrived, or the far end's answer has been applied,
// this stays false.
bool Call::isEstablished() const {
    return d_->phase == Private::Phase::Confirmed;
}

bool Call::isEnded() const {
    return d_->phase == Private::Phase::Ended;
}

bool Call::isMuted() const {
    return d_->muted;
}

bool Call::isOnHoldLocally() const {
    return d_->localHold;
}

bool Call::isOnHoldRemotely() const {
    return d_->remoteHold;
}

media::MediaSession* Call::media() const {
    return d_->media.get();
}

Call* Call::replacedCall() const {
    return d_->replaced.data();
}

void Call::answer(const media::AudioConstraints& constraints) {
    d_->answer(constraints);
}

void Call::hangup() {
    using Phase = Private::Phase;
    switch (d_->phase) {
    case Phase::Starting:
        d_->cancelWanted = true;
        // No INVITE has gone out, so the call can end at once; the offer that arrives later is
        // dropped by the phase test in startOutgoing.
        d_->finish(CallState::Failed, Originator::Local, QStringLiteral("Canceled"));
        return;
    case Phase::Inviting:
        d_->cancelWanted = true;
        // Without a provisional response a CANCEL has to wait, so cancelWanted stays set and
        // onInviteResponse sends it later. The phase stays Inviting until the final response: a
        // failure ends the call as Canceled, a 2xx that crossed the CANCEL is followed by a BYE.
        if (d_->provisionalSeen)
            d_->sendCancel();
        return;
    case Phase::Ringing:
    case Phase::Answering:
        d_->reject(480);
        return;
    case Phase::Accepted:
    case Phase::Confirmed:
        d_->sendBye(QStringLiteral("BYE"));
        return;
    case Phase::Ended:
        return;
    }
}

void Call::reject(int code) {
    // For example, 486 is sent as it is, while 200 or 700 becomes 480.
    if (d_->phase == Private::Phase::Ringing || d_->phase == Private::Phase::Answering)
        d_->reject(code >= 400 && code <= 699 ? code : 480);
}

bool Call::hold() {
    return d_->changeHold(true);
}

bool Call::unhold() {
    return d_->changeHold(false);
}

void Call::mute() {
    if (!d_->media || d_->muted || d_->phase == Private::Phase::Ended)
        return;
    d_->muted = true;
    d_->media->setMuted(true);
    d_->emitEvent(CallState::Muted, Originator::Local);
}

void Call::unmute() {
    if (!d_->media || !d_->muted || d_->phase == Private::Phase::Ended)
        return;
    d_->muted = false;
    d_->media->setMuted(false);
    d_->emitEvent(CallState::Unmuted, Originator::Local);
}

void Call::sendDtmf(const QString& tones) {
    if (!d_->media || d_->phase == Private::Phase::Ended)
        return;
    for (QChar c : tones)
        d_->media->sendDtmf(c.toLatin1(), kDtmfTone);
}

bool Call::refer(const QString& target, const std::optional<ReplacesInfo>& replaces) {
    return d_->refer(target.trimmed().toStdString(), replaces);
}

void Call::acceptRefer() {
    if (d_->referAcceptable)
        d_->referAccepted = true;
}

Call* Call::transferredFrom() const {
    return d_->referrer.data();
}

QString Call::referredBy() const {
    return d_->referredBy;
}

} // namespace zadi::sip
