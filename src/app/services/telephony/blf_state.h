#pragma once
// The lamp of a monitored extension, in the order the panel's colours and labels follow.

#include <QString>

namespace zadi::app {

enum class BlfState { Idle, Ringing, Busy, Offline, Unknown };

// "idle", "ringing", "busy", "offline" or "unknown".
QString blfStateName(BlfState state);

} // namespace zadi::app
