#include "app/services/telephony/sip_service_private.h"

#include "media/media_session.h"
#include "platform/debug_log.h"
#include "platform/preferences.h"

#include <utility>

using namespace std::chrono_literals;

namespace zadi::app {

namespace text = sip_service_text;
namespace keys = sip_service_keys;
using sip::CallState;

namespace {

constexpr auto kAutoAnswerDelay = 1200ms;
constexpr auto kSecondRouteCommand = 700ms;

bool isBlank(const QString& text) {
    return text.trimmed().isEmpty();
}

} // namespace

QString SipService::targetAddress(const QString& target) const {
    if (target.contains(u'@'))
        return target;
    return QStringLiteral("sip:") + target.trimmed() + u'@' + s_.activeAccount->domain;
}

QCoro::Task<media::AudioConstraints> SipService::_audioOptions() {
    if (!deps_.desktop.callConstraints)
        co_return media::AudioConstraints{};
    co_return co_await deps_.desktop.callConstraints();
}

void SipService::applyDevices(std::shared_ptr<PhoneCall> call, int attempts) {
    if (!deps_.desktop.applyToCall || !call)
        return;
    deps_.desktop.applyToCall(
        [weak = std::weak_ptr<PhoneCall>(call)] {
            const auto alive = weak.lock();
            return alive ? alive->media() : nullptr;
        },
        attempts);
}

void SipService::applyDevicesToCurrentCall() {
    applyDevices(currentPhone(), 15);
}

bool SipService::callUp() const {
    return current_ || s_.consultCall || s_.awaitingConsult;
}

std::shared_ptr<PhoneCall> SipService::currentPhone() const {
    return current_ ? current_->phone() : nullptr;
}

bool SipService::isCurrent(const PhoneCall& call) const {
    return current_ && current_->id() == call.id();
}

void SipService::showCall(const std::shared_ptr<PhoneCall>& phone,
                          const std::weak_ptr<AccountConn>& ua) {
    if (current_)
        releaseCurrentCall();
    current_ = new Call(phone, *deps_.clock, this);
    current_->setVolume(s_.speakerVolume);
    s_.currentUa = ua;
    s_.incomingShown = false;
    emit currentCallChanged();
}

void SipService::releaseCurrentCall() {
    Call* gone = std::exchange(current_, nullptr);
    if (!gone)
        return;
    gone->finish();
    lastCallEnd_ = gone->state();
    emit currentCallChanged();
    gone->deleteLater();
}

void SipService::refuseDialDuringCall(const QString& target) {
    emit notice(text::callInProgress + target.trimmed() + u'.');
}

// The phone shows one call: while a call is up nothing else is placed, also when one came up
// while the devices were read.
QCoro::Task<void> SipService::call(QString target) {
    if (!s_.activeAccount || isBlank(target))
        co_return;
    if (callUp()) {
        refuseDialDuringCall(target);
        co_return;
    }
    const auto alive = alive_;
    co_await _ensureMicPermission();
    const media::AudioConstraints constraints = co_await _audioOptions();
    if (!*alive || !s_.activeAccount)
        co_return;
    if (callUp()) {
        refuseDialDuringCall(target);
        co_return;
    }
    const QString address = targetAddress(target);
    if (const auto conn = lineOf(s_.activeAccount->id))
        conn->line->call(address, constraints);
}

void SipService::dialUrl(const QString& url) {
    const QString number =
        deps_.desktop.numberFromUrl ? deps_.desktop.numberFromUrl(url) : QString();
    if (number.isEmpty())
        return;
    if (callUp())
        refuseDialDuringCall(number);
    else if (isRegistered())
        call(number);
    else
        s_.pendingDial = number;
}

void SipService::_onCall(const SipAccount& account, const std::shared_ptr<PhoneCall>& call,
                         const sip::CallEvent& event) {
    const CallState state = event.state;
    platform::debugLog(QStringLiteral("chamada ") + call->id() + QStringLiteral(" de ") +
                       account.shownUser() + QStringLiteral(": ") + sip::toString(state) +
                       QStringLiteral(" (") + sip::toString(event.originator) + u')');
    if (state == CallState::Connecting || state == CallState::Progress)
        applyDevices(call, 15);
    if (handleConsultEvent(account, call, event) || releasedByTransfer(*call))
        return;
    if (state == CallState::Refer) {
        followTransfer(call);
        return;
    }
    // A call that takes the current one over is its continuation, not a newcomer.
    const bool takingOver = state == CallState::CallInitiation && current_ && !isCurrent(*call) &&
                            call->takesOverFrom() == current_->id();
    if (takingOver)
        handOverTo(account, call);
    if (state == CallState::Ended || state == CallState::Failed) {
        if (isCurrent(*call))
            endCurrentCall(account, call, event);
        return;
    }
    const bool incoming = call->direction() == sip::CallDirection::Incoming;
    if (s_.dnd && incoming && state == CallState::CallInitiation && !isCurrent(*call) &&
        !takingOver) {
        // Rejected before anything else, so a call already on the screen stays as it is.
        call->hangup();
        return;
    }
    if (current_ && !isCurrent(*call)) {
        if (current_->isConnected()) {
            // A newcomer gets 480; a call placed behind the user's back is not kept either.
            if (state == CallState::CallInitiation)
                call->hangup();
            return;
        }
        replaceUnansweredCall();
    }
    if (!current_) {
        transferredBy_ = std::exchange(handingOver_, {});
        tookOver_ = takingOver;
        showCall(call, lineOf(account.id));
    }
    Call& shown = *current_;
    // A call taking over ours is answered by the line itself, without ringing.
    if (incoming && (state == CallState::CallInitiation || state == CallState::Progress) &&
        !tookOver_)
        ringFor(account, call);
    switch (state) {
    case CallState::Stream:
        _applyAudioRoute();
        if (event.originator == sip::Originator::Remote) {
            s_.remoteAudioTrack = call;
            _applyVolume();
        }
        break;
    case CallState::Unmuted:
    case CallState::Muted:
        shown.setMuted(state == CallState::Muted);
        break;
    // "Espera" is our side's hold; the far end's own hold is shown apart from it.
    case CallState::Hold:
    case CallState::Unhold:
        shown.setHeld(event.originator, state == CallState::Hold);
        break;
    case CallState::Confirmed:
        shown.markConnected();
        _startStatsSampling(account);
        _applyAudioRoute();
        if (deps_.desktop.stopRinging)
            deps_.desktop.stopRinging();
        if (s_.incomingShown && deps_.desktop.withdrawIncoming)
            deps_.desktop.withdrawIncoming();
        break;
    default:
        break;
    }
    shown.setState(state);
}

// A call not answered yet gives way to a newer one. It leaves its entry in the history (a
// missed call, or one of ours that nobody answered); ours is cancelled, for nobody could see or
// end it any more. An incoming one is left to its caller.
void SipService::replaceUnansweredCall() {
    const auto replaced = currentPhone();
    _recordHistory(*current_);
    if (s_.incomingShown && deps_.desktop.withdrawIncoming)
        deps_.desktop.withdrawIncoming();
    s_.incomingShown = false;
    // Forgotten before the cancel, whose end may arrive while it is sent.
    releaseCurrentCall();
    if (replaced->direction() == sip::CallDirection::Outgoing)
        replaced->hangup();
}

void SipService::endCurrentCall(const SipAccount& account, const std::shared_ptr<PhoneCall>& call,
                                const sip::CallEvent& event) {
    stopRecording();
    _recordHistory(*current_);
    noteMissed(account, *current_, event);
    transferredBy_.clear();
    recordedFile_.clear();
    current_->finish();
    _stopStatsSampling(account, call);
    if (s_.incomingShown && deps_.desktop.withdrawIncoming)
        deps_.desktop.withdrawIncoming();
    if (deps_.desktop.stopRinging)
        deps_.desktop.stopRinging();
    const bool wasConnected = current_->isConnected();
    s_.incomingShown = false;
    s_.remoteAudioTrack.reset();
    current_->setState(event.state);
    releaseCurrentCall();
    s_.currentUa.reset();
    continueConsultation(account);
    // Cancelled and rejected calls end as somebody chose; anything else is worth telling.
    const bool chosen =
        event.cause == QLatin1String("Canceled") || event.cause == QLatin1String("Rejected");
    if (event.state == CallState::Failed && !wasConnected && !chosen && !event.cause.isEmpty())
        emit callFailed(event.cause);
}

void SipService::ringFor(const SipAccount& account, const std::shared_ptr<PhoneCall>& call) {
    s_.incomingUser = account.authUser;
    if (s_.incomingShown)
        return;
    s_.incomingShown = true;
    if (deps_.desktop.announceIncoming)
        deps_.desktop.announceIncoming(account.authUser, remoteName(),
                                       Call::extractNumber(call->remoteUser()).value_or(QString()));
    if (deps_.desktop.ringIncoming)
        deps_.desktop.ringIncoming();
    if (s_.autoAnswer)
        later(kAutoAnswerDelay, [this, weak = std::weak_ptr<PhoneCall>(call)] {
            const auto ringing = weak.lock();
            if (ringing && currentPhone() == ringing && !isConnected())
                answer();
        });
}

// Answers the call that is current when asked: one that took its place during the waits is
// left ringing for the user to answer.
QCoro::Task<void> SipService::answer() {
    const auto alive = alive_;
    const std::shared_ptr<PhoneCall> asked = currentPhone();
    co_await _ensureMicPermission();
    if (!*alive || s_.currentUa.expired())
        co_return;
    const media::AudioConstraints constraints = co_await _audioOptions();
    if (!*alive)
        co_return;
    // Our media engine opens the devices the constraints name when the answer creates it, so
    // a selection before the answer only matters when the call already has media.
    if (asked && currentPhone() == asked && asked->media() && deps_.desktop.applyToCall) {
        const std::weak_ptr<PhoneCall> weak = asked;
        co_await deps_.desktop.applyToCall(
            [weak] {
                const auto call = weak.lock();
                return call ? call->media() : nullptr;
            },
            1);
        if (!*alive)
            co_return;
    }
    if (!asked || currentPhone() != asked)
        co_return;
    asked->answer(constraints);
    applyDevices(asked, 15);
}

void SipService::hangup() {
    if (current_)
        current_->hangup();
}

void SipService::toggleHold() {
    if (current_)
        current_->toggleHold();
}

void SipService::toggleMute() {
    if (current_)
        current_->toggleMute();
}

void SipService::sendDtmf(const QString& tones) {
    if (current_)
        current_->sendDtmf(tones);
}

QCoro::Task<void> SipService::setSpeakerVolume(double volume) {
    const double clamped = std::clamp(volume, 0.0, 1.0);
    deps_.preferences->setDouble(keys::volume, clamped);
    s_.speakerVolume = clamped;
    _applyVolume();
    if (current_)
        current_->setVolume(clamped);
    emit settingsChanged();
    co_return;
}

QCoro::Task<void> SipService::setDnd(bool value) {
    deps_.preferences->setBool(keys::dnd, value);
    s_.dnd = value;
    emit settingsChanged();
    co_return;
}

QCoro::Task<void> SipService::setAutoAnswer(bool value) {
    deps_.preferences->setBool(keys::autoAnswer, value);
    s_.autoAnswer = value;
    emit settingsChanged();
    co_return;
}

void SipService::_applyVolume() {
    if (const auto track = s_.remoteAudioTrack.lock())
        if (media::MediaSession* media = track->media())
            media->setVolume(s_.speakerVolume);
}

void SipService::_applyAudioRoute() {
    const auto speakerOff = [weak = std::weak_ptr<PhoneCall>(currentPhone())] {
        if (const auto call = weak.lock())
            if (media::MediaSession* media = call->media())
                media->setSpeakerphone(false);
    };
    speakerOff();
    later(kSecondRouteCommand, speakerOff);
}

SipAccount SipService::currentAccount() const {
    if (const auto conn = s_.currentUa.lock())
        return conn->account;
    return s_.activeAccount.value_or(SipAccount{});
}

media::MediaSession* SipService::currentMedia() const {
    return current_ ? current_->phone()->media() : nullptr;
}

} // namespace zadi::app
