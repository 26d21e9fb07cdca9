/*
 * Carries out what the central side asks of the phone and reports back to it. Provisioned accounts
 * and settings arrive through callbacks on the remote configuration and are merged into the shared
 * state s_, connecting or stopping lines as needed. In the other direction go the push token of
 * each registered account, the media figures of the current call and requests for the trunk's
 * state. Much of this runs in coroutines, so the account list and the current call can change at
 * each co_await; copies, ids and the alive_ flag carry the work across those points.
 */
#include "app/services/telephony/sip_service_private.h"

#include "app/services/central/gateway_service.h"
#include "app/services/central/presence_service.h"
#include "app/services/central/provisioning.h"
#include "app/services/central/remote_config.h"
#include "app/services/desktop/fcm_service.h"
#include "media/media_session.h"

#include <stdexcept>

using namespace std::chrono_literals;

namespace zadi::app {

namespace {

// Counted from attempt 0, the last look for a token is attempt 11, about 67 seconds after the
// first.
constexpr int kGatewayAttempts = 12;
constexpr auto kStatsPeriod = 10s;

// The statistics of a call's media, read when the heartbeat side asks for them.
QCoro::Task<std::vector<StatsReport>> statisticsOf(std::weak_ptr<PhoneCall> weak) {
    // The locked pointer keeps the call, and with it the media pointer, alive while the statistics
    // are awaited.
    const auto call = weak.lock();
    media::MediaSession* media = call ? call->media() : nullptr;
    if (!media)
        throw std::runtime_error("a chamada não tem mídia");
    std::vector<StatsReport> reports;
    for (media::StatsReport& report : co_await media->statistics())
        reports.push_back({std::move(report.type), std::move(report.values)});
    co_return reports;
}

PresenceService::StatsSource statsSourceOf(const std::shared_ptr<PhoneCall>& call) {
    if (!call || !call->media())
        return {};
    // The source holds the call weakly, so a sampler that keeps it does not prolong the call's
    // life. Once the call is gone, reading the source throws instead.
    return [weak = std::weak_ptr<PhoneCall>(call)] { return statisticsOf(weak); };
}

// The parameters are taken by value because the coroutine outlives the statement that starts it.
// The last sample must be finished before the flush, or the closing figures would miss it.
QCoro::Task<void> sampleThenFlush(PresenceService::StatsSource source, QString extension) {
    co_await PresenceService::sampleCall(std::move(source), extension);
    co_await PresenceService::flushCall();
}

} // namespace

void SipService::attachRemoteConfig() {
    RemoteConfig* config = deps_.remoteConfig;
    if (!config)
        return;
    // A provisioning text that does not parse changes no account: the exception leaves through the
    // task to whoever awaits it, with the parser's message or a general one.
    config->onProvision = [this](QString text) -> QCoro::Task<void> {
        const ProvisioningResult result = parseProvisioning(text);
        if (!result.ok())
            throw std::runtime_error(
                result.error.value_or(sip_service_text::badProvisioning).toStdString());
        co_await applyRemoteAccounts(result.accounts);
    };
    config->onSettings = [this](QVariantMap settings) { return applyRemoteSettings(settings); };
}

QCoro::Task<void> SipService::applyRemoteSettings(QVariantMap settings) {
    const QVariant dndValue = settings.value(QStringLiteral("dnd"));
    // A setting counts if it is a real boolean and differs from the present value. A missing key,
    // or the string "true", changes nothing.
    if (dndValue.typeId() == QMetaType::Bool && dndValue.toBool() != s_.dnd)
        co_await setDnd(dndValue.toBool());
    const QVariant answerValue = settings.value(QStringLiteral("auto_answer"));
    if (answerValue.typeId() == QMetaType::Bool && answerValue.toBool() != s_.autoAnswer)
        co_await setAutoAnswer(answerValue.toBool());
    if (deps_.desktop.applyRemoteAudio)
        co_await deps_.desktop.applyRemoteAudio(settings);
}

// Makes the stored accounts match the provisioned list. New ones are added, known ones updated in
// place, and remote ones no longer offered are removed; accounts the user added stay unless the
// list names them. An offered account that matches one of those becomes remote, so a later list
// without it removes it.
QCoro::Task<void> SipService::applyRemoteAccounts(QList<SipAccount> incoming) {
    QSet<QString> seen;
    for (const SipAccount& offered : incoming) {
        QList<int> matches;
        for (int i = 0; i < s_.accounts.size(); ++i)
            if (sameAccount(s_.accounts.at(i), offered))
                matches.push_back(i);
        if (matches.isEmpty()) {
            const SipAccount added = offered.copyWith({.remote = true});
            s_.accounts.push_back(added);
            seen.insert(added.id);
            if (!s_.activeAccount)
                s_.activeAccount = added;
            _connect(added);
            continue;
        }
        const SipAccount first = s_.accounts.at(matches.first());
        SipAccount updated = offered.copyWith({.remote = true});
        // Lines, registration states and the active account are found by id, so the stored id
        // outlives the update. Without it the account would look new to all of them.
        updated.id = first.id;
        updated.authUser = first.authUser;
        // A certificate the user chose to trust stays trusted while the server is the same,
        // unless the provisioning names one itself.
        if (updated.pinnedCertificate.isEmpty() && updated.serverHost() == first.serverHost())
            updated.pinnedCertificate = first.pinnedCertificate;
        seen.insert(first.id);
        s_.accounts[matches.first()] = updated;
        if (isActive(first.id))
            s_.activeAccount = updated;
        // A change that does not touch the connection leaves a working line, and a call on it,
        // undisturbed.
        if (first.needsReconnect(updated) || !lineOf(first.id))
            _connect(updated);
        // Duplicates go from the back so that the remaining indices stay valid: with matches 1, 3
        // and 5, entry 5 is removed, then 3, and entry 1 keeps the merged account.
        for (qsizetype k = matches.size() - 1; k >= 1; --k) {
            const SipAccount duplicate = s_.accounts.at(matches.at(k));
            stopLine(duplicate.id);
            s_.regStates.erase(duplicate.id);
            s_.accounts.removeAt(matches.at(k));
            if (isActive(duplicate.id))
                s_.activeAccount = updated;
        }
    }
    const auto alive = alive_;
    // The ids are collected first, because removing an account while iterating over the list would
    // invalidate the loop.
    QStringList gone;
    for (const SipAccount& account : s_.accounts)
        if (account.remote && !seen.contains(account.id))
            gone.push_back(account.id);
    for (const QString& id : gone) {
        co_await removeAccount(id);
        if (!*alive)
            co_return;
    }
    if (!s_.activeAccount && !s_.accounts.isEmpty())
        s_.activeAccount = s_.accounts.first();
    // A merged duplicate may have taken the lamps' line with it.
    _subscribeBlf();
    co_await _persistAccounts();
    co_await _ensurePermissions();
    if (*alive)
        emit accountsChanged();
}

// Deletes the account on the central server first, if it lives there, then on this phone. The last
// account takes the longer way: it is unregistered, everything stored is cleared and the remote
// configuration is reset. An unknown id does nothing.
QCoro::Task<void> SipService::deleteAccount(QString id) {
    const int index = indexOfAccount(id);
    if (index < 0)
        co_return;
    // A copy, because the list may change while the server is awaited.
    const SipAccount account = s_.accounts.at(index);
    const auto alive = alive_;
    if (!deps_.centralHost.isEmpty() && deps_.centralHost == account.serverHost())
        co_await GatewayService::selfDelete(account.serverHost(), account.password,
                                            account.authUser);
    if (!*alive)
        co_return;
    if (s_.accounts.size() < 2) {
        unregister();
        co_await clearAccount();
        if (!*alive)
            co_return;
        // Forgetting tells no one by itself (signing out unregisters afterwards): the account
        // lists learn of it here.
        emit accountsChanged();
        if (deps_.remoteConfig)
            co_await deps_.remoteConfig->reset();
    } else {
        co_await removeAccount(id);
    }
}

// Takes one sample at once and then one every ten seconds. An earlier timer is cancelled first, so
// two calls in a row do not sample twice.
void SipService::_startStatsSampling(const SipAccount& account) {
    s_.statsTimer.cancel();
    sampleCurrentCall(account.authUser);
    s_.statsTimer = deps_.clock->periodic(
        kStatsPeriod, [this, extension = account.authUser] { sampleCurrentCall(extension); });
}

QCoro::Task<void> SipService::sampleCurrentCall(QString extension) {
    const QPointer<Call> sampled = current_;
    co_await PresenceService::sampleCall(statsSourceOf(currentPhone()), extension);
    const CallFigures& figures = PresenceService::callFigures();
    // The screen may show another call by the time the statistics arrive; the figures go to the
    // call they were read from or nowhere.
    if (sampled && sampled == current_ && figures.inCall)
        sampled->setFigures(figures);
}

void SipService::_stopStatsSampling(const SipAccount& account,
                                    const std::shared_ptr<PhoneCall>& call) {
    // The timer stops before the final sample, so no periodic one starts after the flush.
    s_.statsTimer.cancel();
    sampleThenFlush(statsSourceOf(call), account.authUser);
}

std::optional<QString> SipService::_pushToken() const {
    return FcmService::pushToken();
}

// Registers the device for the account once a push token exists, and looks again later while there
// is none. It gives up when the attempts run out or the account has been removed meanwhile.
void SipService::_syncGateway(const SipAccount& account, int attempt) {
    if (attempt >= kGatewayAttempts || indexOfAccount(account.id) < 0)
        return;
    if (const auto token = _pushToken(); token && !token->isEmpty()) {
        GatewayService::registerDevice(account.authUser, *token, account.domain);
        return;
    }
    // The waits grow by a second and stop at eight: 2 s after attempt 0, 3 s after attempt 1, 8 s
    // from attempt 6 on.
    later(std::chrono::seconds(std::min(attempt + 2, 8)),
          [this, account, attempt] { _syncGateway(account, attempt + 1); });
}

// Accounts not registered at this moment are passed over.
QCoro::Task<void> SipService::_resyncAllGateways() {
    const auto token = _pushToken();
    if (!token || token->isEmpty())
        co_return;
    for (const SipAccount& account : s_.accounts)
        if (registrationOf(account.id) == sip::RegistrationState::Registered)
            GatewayService::registerDevice(account.authUser, *token, account.domain);
}

void SipService::_checkTrunk(const SipAccount& account) {
    // An id in trunkChecks means a chain of rounds is already running for the account; a second
    // one would double the requests.
    if (s_.trunkChecks.contains(account.id))
        return;
    s_.trunkChecks.insert(account.id);
    checkTrunkRound(account, 0);
}

// One round asks for the trunk's state and plans the next. The chain ends when the line is no
// longer registered, the request throws or the answer is "unknown"; taking the id out of
// trunkChecks then lets a new chain start.
QCoro::Task<void> SipService::checkTrunkRound(SipAccount account, int round) {
    const auto alive = alive_;
    if (registrationOf(account.id) != sip::RegistrationState::Registered) {
        s_.trunkChecks.remove(account.id);
        co_return;
    }
    QString answer;
    try {
        answer = co_await GatewayService::trunkStatus(account.authUser);
    } catch (const std::exception&) {
        if (*alive)
            s_.trunkChecks.remove(account.id);
        co_return;
    }
    if (!*alive)
        co_return;
    s_.trunkStates[account.id] = answer;
    emit accountsChanged();
    if (answer == QLatin1String("unknown")) {
        s_.trunkChecks.remove(account.id);
        co_return;
    }
    // Rounds 0 to 5 are followed by a wait of 3 s, later ones by 60 s: a quick look at first, then
    // a slow watch.
    later(round < 6 ? 3s : 60s, [this, account, round] { checkTrunkRound(account, round + 1); });
}

} // namespace zadi::app
