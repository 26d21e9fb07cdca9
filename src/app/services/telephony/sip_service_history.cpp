#include "app/services/telephony/sip_service_private.h"

#include "platform/debug_log.h"
#include "platform/preferences.h"

namespace zadi::app {

namespace {

constexpr qsizetype kHistoryLimit = 200;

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

QCoro::Task<void> SipService::clearHistory() {
    deps_.preferences->setString(sip_service_keys::history, QStringLiteral("[]"));
    s_.historyEntries.clear();
    emit historyChanged();
    co_return;
}

} // namespace zadi::app
