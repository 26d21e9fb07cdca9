#include "app/services/telephony/sip_service_private.h"

#include "platform/debug_log.h"
#include "platform/preferences.h"

#include <algorithm>

namespace zadi::app {

namespace {

constexpr qsizetype kHistoryLimit = 200;
// The count shown on the history tab; never more than the history holds.
constexpr int kMissedLimit = int(kHistoryLimit);

} // namespace

void SipService::_recordHistory(const Call& call) {
    CallLogEntry entry;
    entry.connected = call.isConnected();
    entry.duration = entry.connected ? std::chrono::duration_cast<std::chrono::milliseconds>(
                                           deps_.clock->now() - *call.connectedAt())
                                     : std::chrono::milliseconds(0);
    entry.number = call.remoteNumber();
    entry.displayName = call.phone()->remoteDisplayName();
    entry.direction = call.isIncoming() ? CallDirection::Incoming : CallDirection::Outgoing;
    entry.time = call.startedAt();
    entry.recording = recordedFile_;
    s_.historyEntries.prepend(entry);
    _persistHistory();
    emit historyChanged();
}

// The store replaces its file in one step, so a crash at any moment leaves the old history or
// the new one. A failed write is not reported: the entry stays in memory.
void SipService::_persistHistory() {
    if (s_.historyEntries.size() > kHistoryLimit)
        s_.historyEntries.resize(kHistoryLimit);
    try {
        deps_.preferences->setString(sip_service_keys::history,
                                     CallLogEntry::encodeList(s_.historyEntries));
    } catch (const std::exception& error) {
        platform::debugLog(QStringLiteral("histórico: gravar falhou: ") +
                           QString::fromUtf8(error.what()));
    }
}

void SipService::_loadHistory() {
    loadMissedCount();
    const auto stored = deps_.preferences->getString(sip_service_keys::history);
    if (!stored)
        return;
    s_.historyEntries.clear();
    try {
        s_.historyEntries = CallLogEntry::decodeList(*stored);
    } catch (const std::exception& error) {
        platform::debugLog(QStringLiteral("histórico: ler falhou: ") +
                           QString::fromUtf8(error.what()));
    }
    emit historyChanged();
}

// An incoming call nobody here answered or turned down: the caller gave up, or the call went
// elsewhere. Declining it, or do-not-disturb, is the user's choice and no missed call.
void SipService::noteMissed(const SipAccount& account, const Call& call,
                            const sip::CallEvent& event) {
    if (!call.isIncoming() || call.isConnected() || event.originator == sip::Originator::Local)
        return;
    missedUnseen_ = std::min(missedUnseen_ + 1, kMissedLimit);
    deps_.preferences->setDouble(sip_service_keys::missedUnseen, missedUnseen_);
    if (deps_.desktop.announceMissed)
        deps_.desktop.announceMissed(account.authUser, call.phone()->remoteDisplayName(),
                                     call.remoteNumber());
    emit historyChanged();
}

void SipService::loadMissedCount() {
    const double stored = deps_.preferences->getDouble(sip_service_keys::missedUnseen).value_or(0);
    missedUnseen_ = stored >= 1 ? int(std::min<double>(stored, kMissedLimit)) : 0;
}

void SipService::markHistorySeen() {
    if (missedUnseen_ == 0)
        return;
    missedUnseen_ = 0;
    deps_.preferences->setDouble(sip_service_keys::missedUnseen, 0);
    emit historyChanged();
}

QCoro::Task<void> SipService::clearHistory() {
    deps_.preferences->setString(sip_service_keys::history, QStringLiteral("[]"));
    s_.historyEntries.clear();
    emit historyChanged();
    co_return;
}

} // namespace zadi::app
