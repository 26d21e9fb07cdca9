#pragma once
// Which echo canceller a call's microphone goes through, and the statistics report that says so
// (type "media-source", member "echoCanceller"), for the call screen and the heartbeat.

#include "stats_report.h"

namespace zadi::media {

enum class EchoCanceller {
    Off,         // not asked for, or no microphone (a test tone)
    SoundServer, // the sound server's canceller, on the server's own clock
    Engine,      // the call pipeline's own canceller: weaker, used when the server refuses
    None,        // asked for, but neither canceller could be had
};

// "off", "sound-server", "engine" or "none".
const char* echoCancellerName(EchoCanceller canceller);

StatsReport echoCancellerReport(EchoCanceller canceller);

} // namespace zadi::media
