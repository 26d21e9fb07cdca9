#include "app/services/telephony/sip_service_private.h"

#include "media/media_session.h"
#include "platform/debug_log.h"
#include "platform/preferences.h"

#include <QRegularExpression>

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
    applyDevices(s_.currentCall, 15);
}

bool SipService::callUp() const {
    return s_.currentCall || s_.consultCall || s_.awaitingConsult;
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
    const QString id = call->id();
    if (state == CallState::Ended || state == CallState::Failed) {
        if (s_.currentCallId == id)
            endCurrentCall(account, call, event);
        return;
    }
    const bool incoming = call->direction() == sip::CallDirection::Incoming;
    if (s_.dnd && incoming && state == CallState::CallInitiation && s_.currentCallId != id) {
        // Rejected before anything else, so a call already on the screen stays as it is.
        call->hangup();
        return;
    }
    if (s_.currentCall && s_.currentCallId && *s_.currentCallId != id) {
        if (s_.connectedAt) {
            // A newcomer gets 480; a call placed behind the user's back is not kept either.
            if (state == CallState::CallInitiation)
                call->hangup();
            return;
        }
        replaceUnansweredCall();
    }
    if (s_.currentCallId != id) {
        s_.currentCallId = id;
        s_.currentUa = lineOf(account.id);
        s_.callStartedAt = deps_.clock->now();
        s_.connectedAt.reset();
        s_.callDuration = 0ms;
        s_.isMuted = false;
        s_.isHeld = false;
        heldByFarEnd_ = false;
        s_.incomingShown = false;
    }
    s_.currentCall = call;
    s_.callState = state;
    if (incoming && (state == CallState::CallInitiation || state == CallState::Progress))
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
        s_.isMuted = false;
        break;
    case CallState::Muted:
        s_.isMuted = true;
        break;
    // "Espera" is our side's hold; the far end's own hold is shown apart from it.
    case CallState::Hold:
    case CallState::Unhold: {
        bool& held = event.originator == sip::Originator::Local ? s_.isHeld : heldByFarEnd_;
        held = state == CallState::Hold;
        break;
    }
    case CallState::Confirmed:
        if (!s_.connectedAt)
            s_.connectedAt = deps_.clock->now();
        _startDurationTimer();
        _startStatsSampling(account, call);
        _applyAudioRoute();
        if (deps_.desktop.stopRinging)
            deps_.desktop.stopRinging();
        if (s_.incomingShown && deps_.desktop.withdrawIncoming)
            deps_.desktop.withdrawIncoming();
        break;
    default:
        break;
    }
    emit changed();
}

// A call not answered yet gives way to a newer one. It leaves its entry in the history (a
// missed call, or one of ours that nobody answered); ours is cancelled, for nobody could see or
// end it any more. An incoming one is left to its caller.
void SipService::replaceUnansweredCall() {
    const auto replaced = std::exchange(s_.currentCall, nullptr);
    _recordHistory(replaced);
    if (s_.incomingShown && deps_.desktop.withdrawIncoming)
        deps_.desktop.withdrawIncoming();
    s_.incomingShown = false;
    // Forgotten before the cancel, whose end may arrive while it is sent.
    s_.currentCallId.reset();
    if (replaced->direction() == sip::CallDirection::Outgoing)
        replaced->hangup();
}

void SipService::endCurrentCall(const SipAccount& account, const std::shared_ptr<PhoneCall>& call,
                                const sip::CallEvent& event) {
    _recordHistory(call);
    noteMissed(account, *call, event);
    _stopDurationTimer();
    _stopStatsSampling(account, call);
    if (s_.incomingShown && deps_.desktop.withdrawIncoming)
        deps_.desktop.withdrawIncoming();
    if (deps_.desktop.stopRinging)
        deps_.desktop.stopRinging();
    const bool wasConnected = s_.connectedAt.has_value();
    s_.incomingShown = false;
    s_.remoteAudioTrack.reset();
    s_.currentCall.reset();
    s_.currentCallId.reset();
    s_.currentUa.reset();
    s_.isMuted = false;
    s_.isHeld = false;
    heldByFarEnd_ = false;
    s_.callState = event.state;
    continueConsultation(account);
    emit changed();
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
                                       extractNumber(call->remoteUser()).value_or(QString()));
    if (deps_.desktop.ringIncoming)
        deps_.desktop.ringIncoming();
    if (s_.autoAnswer)
        later(kAutoAnswerDelay, [this, weak = std::weak_ptr<PhoneCall>(call)] {
            const auto ringing = weak.lock();
            if (ringing && s_.currentCall == ringing && !s_.connectedAt)
                answer();
        });
}

// Answers the call that is current when asked: one that took its place during the waits is
// left ringing for the user to answer.
QCoro::Task<void> SipService::answer() {
    const auto alive = alive_;
    const std::shared_ptr<PhoneCall> asked = s_.currentCall;
    co_await _ensureMicPermission();
    if (!*alive || s_.currentUa.expired())
        co_return;
    const media::AudioConstraints constraints = co_await _audioOptions();
    if (!*alive)
        co_return;
    // Our media engine opens the devices the constraints name when the answer creates it, so
    // a selection before the answer only matters when the call already has media.
    if (s_.currentCall && s_.currentCall == asked && asked->media() && deps_.desktop.applyToCall) {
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
    if (!s_.currentCall || s_.currentCall != asked)
        co_return;
    asked->answer(constraints);
    applyDevices(asked, 15);
}

void SipService::hangup() {
    if (s_.currentCall)
        s_.currentCall->hangup();
}

void SipService::toggleHold() {
    if (!s_.currentCall)
        return;
    if (s_.isHeld)
        s_.currentCall->unhold();
    else
        s_.currentCall->hold();
}

void SipService::toggleMute() {
    if (!s_.currentCall)
        return;
    if (s_.isMuted)
        s_.currentCall->unmute();
    else
        s_.currentCall->mute();
}

void SipService::sendDtmf(const QString& tones) {
    if (s_.currentCall)
        s_.currentCall->sendDtmf(tones);
}

QCoro::Task<void> SipService::setSpeakerVolume(double volume) {
    const double clamped = std::clamp(volume, 0.0, 1.0);
    deps_.preferences->setDouble(keys::volume, clamped);
    s_.speakerVolume = clamped;
    _applyVolume();
    emit changed();
    co_return;
}

QCoro::Task<void> SipService::setDnd(bool value) {
    deps_.preferences->setBool(keys::dnd, value);
    s_.dnd = value;
    emit changed();
    co_return;
}

QCoro::Task<void> SipService::setAutoAnswer(bool value) {
    deps_.preferences->setBool(keys::autoAnswer, value);
    s_.autoAnswer = value;
    emit changed();
    co_return;
}

void SipService::_applyVolume() {
    if (const auto track = s_.remoteAudioTrack.lock())
        if (media::MediaSession* media = track->media())
            media->setVolume(s_.speakerVolume);
}

void SipService::_applyAudioRoute() {
    const auto speakerOff = [weak = std::weak_ptr<PhoneCall>(s_.currentCall)] {
        if (const auto call = weak.lock())
            if (media::MediaSession* media = call->media())
                media->setSpeakerphone(false);
    };
    speakerOff();
    later(kSecondRouteCommand, speakerOff);
}

void SipService::_startDurationTimer() {
    s_.durationTimer = deps_.clock->periodic(1s, [this] {
        if (!s_.connectedAt)
            return;
        s_.callDuration = std::chrono::duration_cast<std::chrono::milliseconds>(deps_.clock->now() -
                                                                                *s_.connectedAt);
        emit changed();
    });
}

void SipService::_stopDurationTimer() {
    s_.durationTimer.cancel();
    s_.callDuration = 0ms;
}

SipAccount SipService::currentAccount() const {
    if (const auto conn = s_.currentUa.lock())
        return conn->account;
    return s_.activeAccount.value_or(SipAccount{});
}

bool SipService::isIncoming() const {
    return s_.currentCall && s_.currentCall->direction() == sip::CallDirection::Incoming;
}

media::MediaSession* SipService::currentMedia() const {
    return s_.currentCall ? s_.currentCall->media() : nullptr;
}

QString SipService::remoteNumber() const {
    if (!s_.currentCall)
        return {};
    return extractNumber(s_.currentCall->remoteUser()).value_or(QString());
}

QString SipService::remoteName() const {
    if (!s_.currentCall)
        return {};
    const QString display = s_.currentCall->remoteDisplayName();
    if (!isBlank(display) && display.toLower() != QLatin1String("anonymous"))
        return display;
    const QString number = remoteNumber();
    if (!number.isEmpty() && number.toLower() != QLatin1String("anonymous"))
        return number;
    return text::unknownCaller;
}

QString SipService::callStatusText() const {
    switch (s_.callState) {
    case CallState::CallInitiation:
        return isIncoming() ? text::incomingCall : text::starting;
    case CallState::Connecting:
    case CallState::Accepted:
        return text::connecting;
    case CallState::Progress:
        // An incoming call is in progress once this phone rings: it is still a received call.
        return isIncoming() ? text::incomingCall : text::calling;
    case CallState::Confirmed:
    case CallState::Stream:
        return formatDuration(s_.callDuration);
    case CallState::Hold:
        return s_.isHeld || !heldByFarEnd_ ? text::onHold : text::heldByFarEnd;
    // Mute and resume change a flag, not the call's stage: a held call still says so, and a
    // connected one keeps showing how long it runs.
    case CallState::Muted:
    case CallState::Unmuted:
    case CallState::Unhold:
        if (s_.isHeld)
            return text::onHold;
        if (heldByFarEnd_)
            return text::heldByFarEnd;
        return isConnected() ? formatDuration(s_.callDuration) : QString();
    default:
        return {};
    }
}

QString SipService::formatDuration(std::chrono::milliseconds duration) {
    const qint64 total = std::chrono::duration_cast<std::chrono::seconds>(duration).count();
    const qint64 hours = total / 3600;
    const qint64 minutes = total / 60 - 60 * hours;
    const qint64 seconds = total - 60 * (total / 60);
    const auto two = [](qint64 value) {
        return QStringLiteral("%1").arg(value, 2, 10, QChar(u'0'));
    };
    if (hours == 0)
        return QString::number(minutes) + u':' + two(seconds);
    return QString::number(hours) + u':' + two(minutes) + u':' + two(seconds);
}

std::optional<QString> SipService::extractNumber(const std::optional<QString>& text) {
    if (!text)
        return std::nullopt;
    static const QRegularExpression user(QStringLiteral("sip:([^@>]+)@"));
    const auto match = user.match(*text);
    if (match.hasMatch())
        return match.captured(1);
    QString plain = *text;
    plain.remove(u'<').remove(u'>');
    return plain;
}

} // namespace zadi::app
