/*
 * Keeps one call's displayed values in step with what the phone line reports. Reports come in
 * through the setters, which store a value, signal it only when it differs and, where the wording
 * depends on it, derive the status text again. User actions run the other way: they are only
 * passed to the phone call, and the hold and mute flags move when the matching report comes back.
 * Once connected, a one-second timer drives the duration until the call is finished.
 */
#include "app/services/telephony/call.h"

#include "app/models/duration_text.h"

#include <QRegularExpression>

#include <utility>

using namespace std::chrono_literals;

namespace zadi::app {

using sip::CallState;

namespace {

namespace text {
const QString unknownCaller = QStringLiteral("Desconhecido");
const QString incomingCall = QStringLiteral("Chamada recebida");
const QString starting = QStringLiteral("Iniciando…");
const QString connecting = QStringLiteral("Conectando…");
const QString calling = QStringLiteral("Chamando…");
const QString onHold = QStringLiteral("Em espera");
const QString heldByFarEnd = QStringLiteral("Em espera pelo outro lado");
} // namespace text

bool isBlank(const QString& value) {
    return value.trimmed().isEmpty();
}

bool isAnonymous(const QString& value) {
    return value.toLower() == QLatin1String("anonymous");
}

} // namespace

// The id is read from the member, not from the parameter, which has already been moved from; this
// relies on `phone_` being declared before `id_`.
Call::Call(std::shared_ptr<PhoneCall> phone, platform::Clock& clock, QObject* parent)
    : QObject(parent)
    , phone_(std::move(phone))
    , clock_(clock)
    , id_(phone_->id())
    , startedAt_(clock.now()) {
    refreshPeer();
    refreshStatus();
}

Call::~Call() = default;

bool Call::isIncoming() const {
    return phone_->direction() == sip::CallDirection::Incoming;
}

QString Call::directionName() const {
    return isIncoming() ? QStringLiteral("incoming") : QStringLiteral("outgoing");
}

QString Call::stateName() const {
    return sip::toString(state_);
}

// `None` counts too, so an incoming call rings from construction, before its first state report.
bool Call::ringing() const {
    return isIncoming() && (state_ == CallState::CallInitiation || state_ == CallState::Progress ||
                            state_ == CallState::None);
}

double Call::durationSeconds() const {
    return std::chrono::duration<double>(duration_).count();
}

void Call::hangup() {
    phone_->hangup();
}

// Looks at our own hold only: a call held just by the far end is still put on hold here. `held_`
// itself changes in `setHeld`.
void Call::toggleHold() {
    if (held_)
        phone_->unhold();
    else
        phone_->hold();
}

void Call::toggleMute() {
    if (muted_)
        phone_->unmute();
    else
        phone_->mute();
}

void Call::sendDtmf(const QString& tones) {
    phone_->sendDtmf(tones);
}

// The peer is read again even when the state repeats, so a name that arrives late still shows.
// `stateChanged` goes out before the status text is renewed; its handlers can still read the old
// text.
void Call::setState(CallState state) {
    refreshPeer();
    if (state_ != state) {
        state_ = state;
        emit stateChanged();
    }
    refreshStatus();
}

void Call::setHeld(sip::Originator by, bool held) {
    bool& flag = by == sip::Originator::Local ? held_ : heldByFarEnd_;
    if (flag != held) {
        flag = held;
        emit holdChanged();
    }
    refreshStatus();
}

void Call::setMuted(bool muted) {
    if (muted_ == muted)
        return;
    muted_ = muted;
    emit muteChanged();
    refreshStatus();
}

// A repeated call keeps the first answer time and only starts the timer anew.
void Call::markConnected() {
    if (!connectedAt_) {
        connectedAt_ = clock_.now();
        emit connectedChanged();
    }
    durationTimer_ = clock_.periodic(1s, [this] {
        // Measured from the answer time instead of adding a second per tick, so late ticks do not
        // add up: a tick 3.2 s after the answer gives 3200 ms, shown as "0:03".
        duration_ =
            std::chrono::duration_cast<std::chrono::milliseconds>(clock_.now() - *connectedAt_);
        emit durationChanged();
        refreshStatus();
    });
    refreshStatus();
}

void Call::finish() {
    durationTimer_.cancel();
}

void Call::setVolume(double volume) {
    if (volume_ == volume)
        return;
    volume_ = volume;
    emit volumeChanged();
}

// The level and word are derived here and the echo notice from `figures_`, so both members must be
// set before the one signal that covers all three.
void Call::setFigures(const std::optional<CallFigures>& figures) {
    if (figures_ == figures)
        return;
    figures_ = figures;
    quality_ = callQuality(figures_);
    emit qualityChanged();
}

// A display name of "Anonymous" with user "203" shows as "203". When both are anonymous the name
// falls back to the unknown caller, while `remoteNumber_` keeps the text as received.
void Call::refreshPeer() {
    const QString number = extractNumber(phone_->remoteUser()).value_or(QString());
    const QString display = phone_->remoteDisplayName();
    QString name = text::unknownCaller;
    if (!isBlank(display) && !isAnonymous(display))
        name = display;
    else if (!number.isEmpty() && !isAnonymous(number))
        name = number;
    if (name == remoteName_ && number == remoteNumber_)
        return;
    remoteName_ = name;
    remoteNumber_ = number;
    emit peerChanged();
}

void Call::refreshStatus() {
    QString now = currentStatusText();
    if (now == statusText_)
        return;
    statusText_ = std::move(now);
    emit statusTextChanged();
}

QString Call::currentStatusText() const {
    switch (state_) {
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
        return formatDuration(duration_);
    case CallState::Hold:
        // With neither flag set the text is that of our own hold, so the far end is named only
        // when it alone holds.
        return held_ || !heldByFarEnd_ ? text::onHold : text::heldByFarEnd;
    // Mute and resume change a flag, not the call's stage: a held call still says so, and a
    // connected one keeps showing how long it runs.
    case CallState::Muted:
    case CallState::Unmuted:
    case CallState::Unhold:
        if (held_)
            return text::onHold;
        if (heldByFarEnd_)
            return text::heldByFarEnd;
        return isConnected() ? formatDuration(duration_) : QString();
    default:
        return {};
    }
}

// Part seconds are cut, not rounded: 59,999 ms counts as 59 s.
QString Call::formatDuration(std::chrono::milliseconds duration) {
    return durationText(std::chrono::duration_cast<std::chrono::seconds>(duration).count());
}

// The pattern needs an "@" after the user part: "<sip:203@pbx>" gives "203", but "<sip:203>" does
// not match and comes back as "sip:203". Only a missing text gives no value.
std::optional<QString> Call::extractNumber(const std::optional<QString>& text) {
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
