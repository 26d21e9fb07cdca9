#pragma once
// The heartbeat of every registered extension (once a minute to its account's gateway) and the
// call-quality figures sampled from the running call's media statistics.

#include "app/services/central/gateway_service.h"
#include "platform/clock.h"

#include <QString>
#include <QVariantMap>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zadi::app {

class RemoteConfig;

// One entry of a peer connection's statistics report list: its type ("inbound-rtp", ...) and
// its values as the media engine reports them.
struct StatsReport {
    QString type;
    QVariantMap values;
};

// What one statistics report list tells about the call; absent where nothing was found.
struct CallStats {
    std::optional<double> rttSeconds;
    std::optional<double> jitterSeconds;
    double packetsLost = 0;
    double packetsReceived = 0;
    QString echoCanceller; // "sound-server", "engine", "none" or "off"; empty when not reported
};

// The call figures that heartbeats carry.
struct CallFigures {
    QString extension;
    bool inCall = false;
    qint64 rttMs = 0;
    qint64 jitterMs = 0;
    double lossPct = 0.0;
    QString echoCanceller;
    bool operator==(const CallFigures&) const = default;
};

class PresenceService {
public:
    // The statistics of a call's peer connection; an empty function stands for no connection.
    using StatsSource = std::function<QCoro::Task<std::vector<StatsReport>>()>;

    struct Settings {
        platform::Clock* clock = nullptr;         // null: the program's clock
        RemoteConfig* remoteConfig = nullptr;     // null: RemoteConfig::instance()
        std::function<std::string()> audioReport; // the audio report as a JSON object text
        // Sends one heartbeat; empty: GatewayService::sendPresence.
        std::function<QCoro::Task<JsonReply>(PresenceBeat)> send;
    };
    // Installs the collaborators and forgets all state (start-up and tests).
    static void configure(Settings settings);

    static void start(const QString& extension, const QString& host);
    static void stop(const QString& extension);
    static void stopAll();
    static QCoro::Task<void> beat(QString extension, QString host);
    static QCoro::Task<void> beatAll();
    static QCoro::Task<void> sampleCall(StatsSource connection, QString extension);
    static QCoro::Task<void> flushCall();

    // Reads one statistics report list (pure).
    static CallStats readStats(const std::vector<StatsReport>& reports);
    // A number read leniently: numbers as they are, other values through their text.
    static std::optional<double> readNumber(const QVariant& value);

    static const CallFigures& callFigures();
    static std::vector<std::pair<QString, QString>> live();
    static bool heartbeatRunning();
};

} // namespace zadi::app
