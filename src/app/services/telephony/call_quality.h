#pragma once
// How a call sounds, estimated from its latest media figures, in the words the call screen
// shows, and what it says of the echo canceller the call runs with.

#include "app/services/central/presence_service.h"

#include <QString>

#include <optional>

namespace zadi::app {

struct CallQuality {
    // 0 before the call's first figures, then 1 (poor) to 4 (excellent).
    int level = 0;
    QString word;
    // The transmission rating the level comes from, 0 to 100.
    double rating = 0;
};

// An E-model estimate reduced to what the statistics give: the one-way delay is half the round
// trip plus twice the jitter (what the jitter buffer adds) plus 10 ms of coding, and each per cent
// of loss costs 2.5 points. No figures yet: level 0, "medindo…".
CallQuality callQuality(const std::optional<CallFigures>& figures);

// "" when the call has the sound server's canceller, when the user turned cancelling off, or
// before the first figures.
QString echoNoticeOf(const std::optional<CallFigures>& figures);

} // namespace zadi::app
