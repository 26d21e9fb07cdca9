/*
 * Sends heartbeats for the live extensions and keeps the call figures they carry. One State shared
 * by the whole program holds the extensions, their last round trips, the timer and the figures of
 * a single call. start adds an extension, beats at once when it is new or moved, and arms the
 * 60-second timer that runs beatAll. beat gathers the data, sends it, stores the measured round
 * trip and hands the reply to the RemoteConfig. sampleCall refreshes the figures during a call and
 * flushCall sends them once more after it. configure has to come before these, because it discards
 * everything stored.
 */
#include "presence_service.h"

#include "app/services/central/remote_config.h"
#include "platform/app_clock.h"
#include "platform/debug_log.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

using namespace std::chrono_literals;

namespace zadi::app {

namespace {

struct State {
    PresenceService::Settings settings;
    std::vector<std::pair<QString, QString>> live; // extension -> host, in order of arrival
    std::vector<std::pair<QString, qint64>> rtt;   // extension -> last measured round trip
    platform::TimerHandle heartbeat;
    // A round of heartbeats is under way; the next minute's round waits for the one after.
    bool beating = false;
    // Figures of one call at a time. beat gives them only to the extension named inside; other
    // extensions report zeros.
    CallFigures call;
};

State& state() {
    static State s;
    return s;
}

platform::Clock& clock() {
    platform::Clock* configured = state().settings.clock;
    return configured ? *configured : platform::appClock();
}

// The pointer leads into the vector and holds only until an entry is added or removed, so it must
// not be kept across a co_await.
template <typename Value>
Value* find(std::vector<std::pair<QString, Value>>& map, const QString& key) {
    for (auto& [k, v] : map)
        if (k == key)
            return &v;
    return nullptr;
}

template <typename Value>
void erase(std::vector<std::pair<QString, Value>>& map, const QString& key) {
    std::erase_if(map, [&](const auto& entry) { return entry.first == key; });
}

// Seconds to whole milliseconds, halves away from zero; raises when that is not a number.
qint64 toMilliseconds(double seconds) {
    const double ms = seconds * 1000.0;
    // double(max) rounds up to 2^63, the first value that no longer fits a qint64, hence >= and
    // not >. This check has to precede llround, whose result is unspecified out of range. Within
    // range, 0.0625 s is 62.5 ms and becomes 63.
    if (!std::isfinite(ms) || std::fabs(ms) >= double(std::numeric_limits<qint64>::max()))
        throw std::range_error("valor fora do intervalo: " + std::to_string(seconds));
    return std::llround(ms);
}

} // namespace

void PresenceService::configure(Settings settings) {
    State& s = state();
    s.heartbeat.cancel();
    s = State{};
    s.settings = std::move(settings);
}

// Calling it again with the same host sends nothing more. With "100" on host A, then A again, then
// B, two beats go out: one for the first call and one for the move to B, which keeps the entry's
// place in the list.
void PresenceService::start(const QString& extension, const QString& host) {
    if (extension.isEmpty() || host.isEmpty())
        return;
    State& s = state();
    QString* stored = find(s.live, extension);
    // Has to be worked out before the stored host is overwritten below, or a move would never be
    // noticed.
    const bool changed = !stored || *stored != host;
    if (stored)
        *stored = host;
    else
        s.live.emplace_back(extension, host);
    if (!s.heartbeat.active())
        s.heartbeat = clock().periodic(60s, [] { beatAll(); });
    // Not awaited: start returns as soon as the beat first suspends. The beat takes its strings by
    // value, so the caller's references may end before it does.
    if (changed)
        beat(extension, host);
}

// Clearing the call's extension is what detaches the figures: the old round trip, jitter and loss
// stay in place, but no longer match this extension in beat. The timer ends with the last live
// extension.
void PresenceService::stop(const QString& extension) {
    State& s = state();
    erase(s.live, extension);
    erase(s.rtt, extension);
    if (s.call.extension == extension) {
        s.call.extension.clear();
        s.call.inCall = false;
    }
    if (s.live.empty())
        s.heartbeat.cancel();
}

void PresenceService::stopAll() {
    State& s = state();
    s.live.clear();
    s.rtt.clear();
    s.call.extension.clear();
    s.call.inCall = false;
    s.heartbeat.cancel();
}

QCoro::Task<void> PresenceService::beatAll() {
    // With a gateway that answers slowly every heartbeat of a round may take up to the exchange's
    // deadline: rounds that overlapped would pile up requests on that gateway.
    if (state().beating)
        co_return;
    state().beating = true;
    // Clears the flag on every way out, including an exception from a beat. A flag left set would
    // make each later round return at once.
    struct RoundEnd {
        ~RoundEnd() { state().beating = false; }
    } roundEnd;
    // A copy, because start and stop may change the live list while a beat is suspended, which
    // would invalidate the loop's iterators. Beats go one after another, in order of arrival.
    const auto entries = state().live;
    for (const auto& [extension, host] : entries)
        co_await beat(extension, host);
}

QCoro::Task<void> PresenceService::beat(QString extension, QString host) {
    State& s = state();
    RemoteConfig* config =
        s.settings.remoteConfig ? s.settings.remoteConfig : RemoteConfig::instance();
    const bool same = extension == s.call.extension;
    PresenceBeat beat;
    beat.extension = extension;
    beat.host = host;
    const qint64* rtt = find(s.rtt, extension);
    // Reports the round trip measured by an earlier beat, since this one's is known only after its
    // reply; 0 until then.
    beat.rttMs = rtt ? *rtt : 0;
    beat.inCall = same && s.call.inCall;
    beat.callRttMs = same ? s.call.rttMs : 0;
    beat.jitterMs = same ? s.call.jitterMs : 0;
    beat.lossPct = same ? s.call.lossPct : 0.0;
    beat.echoCanceller = same ? s.call.echoCanceller : QString();
    if (config) {
        beat.deviceId = config->deviceId();
        beat.deviceToken = config->token();
        beat.appliedSettingsVersion = config->appliedSettingsVersion();
        beat.appliedProvisionVersion = config->appliedProvisionVersion();
    }
    if (s.settings.audioReport)
        beat.audioJson = s.settings.audioReport();

    // Two statements, not a conditional expression: GCC 12 mishandles co_await inside one.
    JsonReply reply;
    if (s.settings.send)
        reply = co_await s.settings.send(std::move(beat));
    else
        reply = co_await GatewayService::sendPresence(std::move(beat));
    // Without a reply the previously measured round trip stays as it was.
    if (!reply)
        co_return;
    const auto measured = reply->find("_rtt_ms");
    // A missing or non-integer measurement is stored as 0, replacing the earlier one.
    const qint64 value =
        measured != reply->end() && measured->is_number_integer() ? measured->get<qint64>() : 0;
    // Looked up afresh, since the list may have changed during the send and the pointer found
    // above may no longer hold.
    if (qint64* stored = find(s.rtt, extension))
        *stored = value;
    else
        s.rtt.emplace_back(extension, value);

    // The token is read again: a reply that arrives after the device was revoked is ignored.
    if (config && !config->token().isEmpty()) {
        // An exception let through here would leave beat and end beatAll's loop before the
        // remaining extensions had their turn.
        try {
            co_await config->onPresenceReply(reply);
        } catch (const std::exception& error) {
            platform::debugLog(QStringLiteral("Presence falhou: ") +
                               QString::fromUtf8(error.what()));
        }
    }
}

std::optional<double> PresenceService::readNumber(const QVariant& value) {
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return value.toDouble();
    default:
        break;
    }
    // Text such as " 12.5 " gives 12.5. "abc", empty text and a boolean, whose text is "true" or
    // "false", give no number.
    bool ok = false;
    const double parsed = value.toString().trimmed().toDouble(&ok);
    return ok ? std::optional<double>(parsed) : std::nullopt;
}

// A succeeded candidate pair decides the round trip wherever it stands in the list: it overwrites
// a value taken from "remote-inbound-rtp", which itself only fills a gap. With 0.080 from the
// latter and 0.050 from the pair, either order gives 0.050. For the other figures a later report
// replaces an earlier one.
CallStats PresenceService::readStats(const std::vector<StatsReport>& reports) {
    CallStats stats;
    for (const StatsReport& report : reports) {
        const auto value = [&](const char* key) {
            return readNumber(report.values.value(QString::fromLatin1(key)));
        };
        if (report.type == QLatin1String("candidate-pair")) {
            if (report.values.value(QStringLiteral("state")).toString() !=
                    QLatin1String("succeeded") ||
                !report.values.contains(QStringLiteral("currentRoundTripTime")))
                continue;
            if (const auto rtt = value("currentRoundTripTime"))
                stats.rttSeconds = rtt;
        } else if (report.type == QLatin1String("remote-inbound-rtp")) {
            if (!stats.rttSeconds)
                stats.rttSeconds = value("roundTripTime");
        } else if (report.type == QLatin1String("inbound-rtp")) {
            if (const auto jitter = value("jitter"))
                stats.jitterSeconds = jitter;
            if (const auto lost = value("packetsLost"))
                stats.packetsLost = *lost;
            if (const auto received = value("packetsReceived"))
                stats.packetsReceived = *received;
        } else if (report.type == QLatin1String("media-source")) {
            const QString canceller =
                report.values.value(QStringLiteral("echoCanceller")).toString();
            if (!canceller.isEmpty())
                stats.echoCanceller = canceller;
        }
    }
    return stats;
}

QCoro::Task<void> PresenceService::sampleCall(StatsSource connection, QString extension) {
    if (!connection)
        co_return;
    CallFigures& call = state().call;
    try {
        // Awaited before any figure is written, so a failed statistics request leaves the previous
        // ones untouched.
        const CallStats stats = readStats(co_await connection());
        call.extension = extension;
        call.inCall = true;
        // Figures missing from this sample keep their last value, here and below.
        if (stats.rttSeconds)
            call.rttMs = toMilliseconds(*stats.rttSeconds);
        if (stats.jitterSeconds)
            call.jitterMs = toMilliseconds(*stats.jitterSeconds);
        // 5 lost and 95 received make 5 / 100 * 100 = 5 percent. Before any packet is counted the
        // total is 0 and the division is skipped.
        const double total = stats.packetsLost + stats.packetsReceived;
        if (total > 0)
            call.lossPct = stats.packetsLost / total * 100.0;
        if (!stats.echoCanceller.isEmpty())
            call.echoCanceller = stats.echoCanceller;
    } catch (const std::exception& error) {
        platform::debugLog(QStringLiteral("getStats falhou: ") + QString::fromUtf8(error.what()));
    }
}

// Marks the call as over first, so the final beat still carries its round trip, jitter and loss
// but with inCall false. Nothing is sent when no call was sampled or its extension is no longer
// live.
QCoro::Task<void> PresenceService::flushCall() {
    State& s = state();
    s.call.inCall = false;
    if (s.call.extension.isEmpty())
        co_return;
    if (const QString* host = find(s.live, s.call.extension))
        co_await beat(s.call.extension, *host);
}

// Refers to the shared state itself, so the contents change with later samples; copy them to
// compare before and after.
const CallFigures& PresenceService::callFigures() {
    return state().call;
}

std::vector<std::pair<QString, QString>> PresenceService::live() {
    return state().live;
}

bool PresenceService::heartbeatRunning() {
    return state().heartbeat.active();
}

} // namespace zadi::app
