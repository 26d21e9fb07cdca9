#include "app/services/telephony/sip_service_private.h"

#include "platform/debug_log.h"
#include "sip/ua/user_agent.h"

#include <utility>

using namespace std::chrono_literals;

namespace zadi::app {

namespace text = sip_service_text;
using sip::CallState;

namespace {

// How long the calls of a completed attended transfer stay up at most while the far end has
// not reported the outcome: the replacing INVITE must reach the target before the consultation
// call ends, or the transfer fails for all three people.
constexpr auto kTransferOutcomeWait = 10s;
constexpr qsizetype kReleasedCallsKept = 8;

} // namespace

bool SipService::handleConsultEvent(const SipAccount& account,
                                    const std::shared_ptr<PhoneCall>& call,
                                    const sip::CallEvent& event) {
    if (s_.consultCall && call->id() == s_.consultCall->id()) {
        if (event.state == CallState::Confirmed || event.state == CallState::Stream) {
            s_.consultConfirmed = true;
        } else if (event.state == CallState::Ended || event.state == CallState::Failed) {
            s_.consultCall.reset();
            s_.consultConfirmed = false;
        }
        emit consultChanged();
        return true;
    }
    // The wait ends with the call placed for it: an incoming call is no consultation.
    if (s_.awaitingConsult && !s_.consultCall && !isCurrent(*call) &&
        call->direction() == sip::CallDirection::Outgoing) {
        s_.awaitingConsult = false;
        s_.consultCall = call;
        consultUa_ = lineOf(account.id);
        emit consultChanged();
        return true;
    }
    return false;
}

// The held call ended during the consultation: the consultation goes on as the ordinary call,
// with its screen and its hang-up button. One not placed yet arrives as a new call.
void SipService::continueConsultation(const SipAccount& account) {
    const bool wasConsulting = s_.awaitingConsult || s_.consultCall;
    s_.awaitingConsult = false;
    const auto consult = std::exchange(s_.consultCall, nullptr);
    const bool confirmed = std::exchange(s_.consultConfirmed, false);
    if (wasConsulting)
        emit consultChanged();
    if (!consult)
        return;
    showCall(consult, consultUa_);
    s_.remoteAudioTrack = consult;
    _applyVolume();
    current_->setState(confirmed ? CallState::Confirmed : CallState::Progress);
    if (!confirmed)
        return;
    current_->markConnected();
    _startStatsSampling(account);
}

bool SipService::releasedByTransfer(const PhoneCall& call) const {
    return releasedCalls_.contains(call.id());
}

std::optional<QString> SipService::transferAddress(const QString& target) const {
    if (!s_.activeAccount)
        return std::nullopt;
    const auto uri = sip::targetUri(targetAddress(target), s_.activeAccount->domain);
    return uri ? std::optional(QString::fromStdString(*uri)) : std::nullopt;
}

void SipService::transferBlind(const QString& target) {
    if (!current_ || target.trimmed().isEmpty())
        return;
    const auto address = transferAddress(target);
    if (!address)
        emit notice(text::badTransferTarget + target.trimmed());
    else if (!currentPhone()->refer(*address, std::nullopt))
        emit notice(text::transferNotSent);
}

QCoro::Task<void> SipService::attendedStart(QString target) {
    if (!current_ || !s_.activeAccount || target.trimmed().isEmpty())
        co_return;
    const auto address = transferAddress(target);
    if (!address) {
        emit notice(text::badTransferTarget + target.trimmed());
        co_return;
    }
    s_.consultUri = *address;
    currentPhone()->hold();
    s_.awaitingConsult = true;
    s_.consultConfirmed = false;
    const quint64 attempt = ++consultAttempt_;
    emit consultChanged();
    const auto alive = alive_;
    co_await _ensureMicPermission();
    const media::AudioConstraints constraints = co_await _audioOptions();
    // "Voltar", or another transfer, while the devices were read: this consultation is off.
    if (!*alive || attempt != consultAttempt_)
        co_return;
    auto conn = s_.currentUa.lock();
    if (!conn && s_.activeAccount)
        conn = lineOf(s_.activeAccount->id);
    if (conn)
        conn->line->call(s_.consultUri, constraints);
}

void SipService::attendedComplete() {
    if (!current_ || !s_.consultCall)
        return;
    const auto held = currentPhone();
    const auto consult = s_.consultCall;
    const QString localTag = consult->localTag();
    const QString identifier = consult->id();
    const QString callId = !localTag.isEmpty() && identifier.endsWith(localTag)
                               ? identifier.left(identifier.size() - localTag.size())
                               : identifier;
    const sip::ReplacesInfo replaces{callId.toStdString(), consult->remoteTag().toStdString(),
                                     localTag.toStdString()};
    if (!held->refer(s_.consultUri, replaces)) {
        // Nothing went out: both calls stay as they are, to go back or to try again.
        platform::debugLog(QStringLiteral("attendedComplete falhou: REFER não enviado"));
        emit notice(text::transferNotSent);
        return;
    }
    for (const auto& released : {held, consult}) {
        releasedCalls_.push_back(released->id());
        if (releasedCalls_.size() > kReleasedCallsKept)
            releasedCalls_.removeFirst();
    }
    s_.consultCall.reset();
    s_.consultConfirmed = false;
    s_.awaitingConsult = false;
    emit consultChanged();
    // The held call is done for this phone once it is handed over: its history entry, timers
    // and last figures are closed now, and the next call finds the phone free.
    endCurrentCall(currentAccount(), held,
                   {CallState::Ended, sip::Originator::Local, QStringLiteral("Transferred")});

    // Both calls end once the far end has reported how the transfer went, at the latest after
    // the wait.
    auto transfer = std::make_shared<PendingTransfer>();
    transfer->held = held;
    transfer->consult = consult;
    const auto finish = [this, weak = std::weak_ptr<PendingTransfer>(transfer)] {
        const auto pending = weak.lock();
        if (!pending)
            return;
        pending->held->hangup();
        pending->consult->hangup();
        std::erase(pendingTransfers_, pending);
    };
    transfer->deadline = deps_.clock->singleShot(kTransferOutcomeWait, finish);
    transfer->finish = finish;
    pendingTransfers_.push_back(transfer);
}

void SipService::onTransferProgress(const std::shared_ptr<PhoneCall>& call, bool final) {
    if (!final)
        return;
    for (const auto& pending : std::vector(pendingTransfers_))
        if (pending->held->id() == call->id())
            later(0ms, pending->finish);
}

void SipService::attendedCancel() {
    ++consultAttempt_;
    if (s_.consultCall)
        s_.consultCall->hangup();
    s_.consultCall.reset();
    s_.consultConfirmed = false;
    s_.awaitingConsult = false;
    if (current_)
        current_->phone()->unhold();
    emit consultChanged();
}

void SipService::followTransfer(const std::shared_ptr<PhoneCall>& call) {
    // Only the call on the screen, once answered, and not while we are transferring it ourselves;
    // the line checked that the REFER came inside that call's dialog.
    if (!isCurrent(*call) || !current_->isConnected() || s_.consultCall || s_.awaitingConsult)
        return;
    call->acceptRefer();
}

void SipService::handOverTo(const SipAccount& account,
                            const std::shared_ptr<PhoneCall>& successor) {
    const auto previous = currentPhone();
    if (!previous)
        return;
    platform::debugLog(QStringLiteral("chamada ") + previous->id() + QStringLiteral(" passa a ") +
                       successor->id());
    releasedCalls_.push_back(previous->id());
    if (releasedCalls_.size() > kReleasedCallsKept)
        releasedCalls_.removeFirst();
    const QString by = current_->remoteName();
    // The previous call is recorded now, as handed over; its own end comes later and is ignored.
    endCurrentCall(account, previous,
                   {CallState::Ended, sip::Originator::Remote, QStringLiteral("Transferred")});
    handingOver_ = by;
}

QString SipService::consultStatusText() const {
    return s_.consultConfirmed ? text::consulting : text::callingAttendant;
}

QString SipService::consultTarget() const {
    return Call::extractNumber(s_.consultUri).value_or(QString());
}

} // namespace zadi::app
