#pragma once
// Turns the engine's statistics into W3C-style reports: member names in camel case, times in
// seconds, a "candidate-pair" whose state says whether ICE is connected.

#include "stats_report.h"

#include <gst/gst.h>

#include <vector>

namespace zadi::media {

// `stats` is the reply of webrtcbin's get-stats; `iceConnected` whether ICE is connected or
// completed. Counters the engine reads as -1 on a clean link come out as 0.
std::vector<StatsReport> translateStats(const GstStructure* stats, bool iceConnected);

} // namespace zadi::media
