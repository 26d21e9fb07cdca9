#include "app/services/telephony/sip_service_private.h"

#include "app/services/telephony/account_passwords.h"

#include "app/services/central/gateway_service.h"
#include "app/services/central/presence_service.h"
#include "app/services/desktop/foreground_task.h"
#include "app/services/telephony/line_settings.h"
#include "platform/debug_log.h"

#include <utility>

using namespace std::chrono_literals;

namespace zadi::app {

namespace text = sip_service_text;
using sip::CallState;
using sip::RegistrationState;

namespace {

constexpr auto kGrace = 12s;
constexpr auto kRetry = 3s;
// A wake-up or network change may be reported several times in a row: a line registers again
// at most once within this time.
constexpr auto kReregisterQuiet = 5s;

} // namespace

std::shared_ptr<SipService::AccountConn> SipService::lineOf(const QString& id) const {
    const auto found = s_.lines.find(id);
    return found == s_.lines.end() ? nullptr : found->second;
}

void SipService::stopLine(const QString& id) {
    const auto found = s_.lines.find(id);
    if (found == s_.lines.end())
        return;
    const auto conn = found->second;
    s_.lines.erase(found);
    stopConn(conn);
}

// The calls of a stopping line end as any call ends: the user agent reports the ends of the
// calls it hangs up, and a call it lets go without a word (an INVITE not yet answered) is ended
// here. The lamps subscribed on the line go with it, to be subscribed again on the next one.
void SipService::stopConn(const std::shared_ptr<AccountConn>& conn) {
    if (blfLine_.lock() == conn) {
        s_.blfSubscribed = false;
        blfQueue_.clear();
        blfPacer_.cancel();
    }
    conn->stop();
    const QString cancelled = QStringLiteral("Canceled");
    if (s_.consultCall && consultUa_.lock() == conn)
        _onCall(conn->account, s_.consultCall,
                {CallState::Failed, sip::Originator::Local, cancelled});
    if (current_ && s_.currentUa.lock() == conn) {
        const sip::CallEvent end =
            isConnected()
                ? sip::CallEvent{CallState::Ended, sip::Originator::Local, QStringLiteral("BYE")}
                : sip::CallEvent{CallState::Failed, sip::Originator::Local, cancelled};
        _onCall(conn->account, currentPhone(), end);
    }
}

void SipService::_connect(const SipAccount& account) {
    stopLine(account.id);
    // Without its password the line would only be refused: it starts when the password arrives
    // from the credential store or the user gives it. A TURN password still being read is
    // waited for too, so that the line's calls have their relay.
    if (waitsForPassword(account)) {
        waitingForPassword_.insert(account.id);
        return;
    }
    auto conn = std::make_shared<AccountConn>();
    conn->account = account;
    const std::weak_ptr<bool> listening = conn->listening;
    const auto whileListening = [listening](auto action) {
        return [listening, action](auto&&... args) {
            if (const auto on = listening.lock(); on && *on)
                action(std::forward<decltype(args)>(args)...);
        };
    };
    Line::Handlers handlers;
    handlers.registration =
        whileListening([this, account](RegistrationState state) { _onReg(account, state); });
    handlers.transport = whileListening(
        [this, account](sip::TransportState state) { _onTransport(account, state); });
    handlers.call = whileListening(
        [this, account](const std::shared_ptr<PhoneCall>& call, const sip::CallEvent& event) {
            _onCall(account, call, event);
        });
    handlers.notify = whileListening([this, account](const QByteArray& body) {
        if (!body.isEmpty())
            _onNotify(account, body);
    });
    handlers.messageSummary = whileListening([this, account](const sip::MessageSummary& summary) {
        _onMessageSummary(account, summary);
    });
    handlers.transferProgress =
        whileListening([this](const std::shared_ptr<PhoneCall>& call, int, bool final) {
            onTransferProgress(call, final);
        });
    conn->line = deps_.lines(std::move(handlers));
    s_.lines[account.id] = conn;
    s_.regStates[account.id] = RegistrationState::None;
    _startRegGrace(account.id);
    if (const auto problem =
            conn->line->start(lineSettings(account, deps_.acceptInvalidCertificates))) {
        // Settings that can never work (a URL that is not ws: or wss:) are no passing trouble:
        // the status says so at once instead of after the grace period.
        platform::debugLog(QStringLiteral("linha ") + account.shownUser() +
                           QStringLiteral(": iniciar falhou: ") + *problem);
        s_.regGraceUntil[account.id] = deps_.clock->now();
        _onReg(account, RegistrationState::RegistrationFailed);
    }
}

void SipService::_startRegGrace(const QString& id) {
    s_.regGraceUntil[id] = deps_.clock->now() + kGrace;
    later(kGrace, [this, id] {
        if (registrationOf(id) != RegistrationState::Registered)
            emit accountsChanged();
    });
}

bool SipService::inGrace(const QString& id) const {
    const auto until = s_.regGraceUntil.find(id);
    return until != s_.regGraceUntil.end() && deps_.clock->now() < until->second;
}

void SipService::_onReg(const SipAccount& account, RegistrationState state) {
    s_.regStates[account.id] = state;
    if (state == RegistrationState::Registered) {
        ForegroundServiceManager::start();
        PresenceService::start(account.authUser, account.domain);
        _syncGateway(account);
        _checkTrunk(account);
        if (isActive(account.id)) {
            _subscribeBlf();
            if (s_.pendingDial) {
                const QString number = *s_.pendingDial;
                s_.pendingDial.reset();
                // Kept for later it would be dialled by surprise: dropped, and the user told.
                if (callUp())
                    refuseDialDuringCall(number);
                else
                    call(number);
            }
        }
    } else if (state == RegistrationState::Unregistered ||
               state == RegistrationState::RegistrationFailed) {
        PresenceService::stop(account.authUser);
        s_.trunkStates.erase(account.id);
        if (isActive(account.id))
            s_.blfSubscribed = false;
        if (state == RegistrationState::RegistrationFailed && inGrace(account.id)) {
            const std::weak_ptr<AccountConn> failedLine = lineOf(account.id);
            later(kRetry, [this, id = account.id, failedLine] {
                const auto conn = failedLine.lock();
                if (conn && conn == lineOf(id) &&
                    registrationOf(id) != RegistrationState::Registered)
                    conn->line->registerNow();
            });
        }
    }
    emit accountsChanged();
}

void SipService::_onTransport(const SipAccount& account, sip::TransportState state) {
    if (isActive(account.id)) {
        if (state == sip::TransportState::Disconnected)
            s_.blfSubscribed = false;
        else if (state == sip::TransportState::Connected)
            _subscribeBlf();
    }
    emit accountsChanged();
}

void SipService::_reregisterAll() {
    const platform::WallTime now = deps_.clock->now();
    std::erase_if(lastReregister_,
                  [&](const auto& entry) { return !s_.lines.contains(entry.first); });
    for (const auto& [id, conn] : s_.lines) {
        const auto last = lastReregister_.find(id);
        if (last != lastReregister_.end() && now - last->second < kReregisterQuiet)
            continue;
        lastReregister_[id] = now;
        _startRegGrace(id);
        conn->line->registerNow();
    }
}

sip::RegistrationState SipService::registrationOf(const QString& id) const {
    const auto found = s_.regStates.find(id);
    return found == s_.regStates.end() ? RegistrationState::None : found->second;
}

QString SipService::status() const {
    if (!s_.activeAccount)
        return text::offline;
    const QString& id = s_.activeAccount->id;
    if (needsPassword(id) && !lineOf(id))
        return text::passwordNeeded;
    const RegistrationState state = registrationOf(id);
    const auto trunk = s_.trunkStates.find(id);
    const bool rejected =
        trunk != s_.trunkStates.end() && trunk->second == QLatin1String("Rejected");
    switch (state) {
    case RegistrationState::Registered:
        return rejected ? text::badPassword : text::online;
    case RegistrationState::Unregistered:
        return text::offline;
    case RegistrationState::RegistrationFailed:
        return inGrace(id) ? text::registering : text::registrationFailed;
    case RegistrationState::None:
        break;
    }
    return text::registering;
}

bool SipService::isRegistered() const {
    return s_.activeAccount && status() == text::online;
}

bool SipService::isConnecting() const {
    return status() == text::registering;
}

void SipService::shutDown() {
    const auto lines = std::exchange(s_.lines, {});
    for (const auto& [id, conn] : lines)
        stopConn(conn);
    dispose();
}

void SipService::unregister() {
    PresenceService::stopAll();
    for (const SipAccount& account : s_.accounts)
        GatewayService::removeDevice(account.authUser, account.domain);
    const auto lines = std::exchange(s_.lines, {});
    for (const auto& [id, conn] : lines)
        stopConn(conn);
    s_.regStates.clear();
    ForegroundServiceManager::start();
    s_.activeAccount.reset();
    emit accountsChanged();
}

} // namespace zadi::app
