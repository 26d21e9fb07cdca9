/*
 * Rates a call from its media figures and words the result, along with a notice about its echo
 * canceller.
 */
#include "app/services/telephony/call_quality.h"

#include <algorithm>

namespace zadi::app {

CallQuality callQuality(const std::optional<CallFigures>& figures) {
    if (!figures)
        return {0, QStringLiteral("medindo…"), 0};
    // A round trip of 100 ms, jitter of 10 ms and 1% loss give a delay of 80, a delay cost of 2
    // and a rating of 88.7, level 4. Both cost formulas give 4 at a delay of 160, so the rating
    // does not jump there.
    const double delay = double(figures->rttMs) / 2 + 2 * double(figures->jitterMs) + 10;
    const double delayCost = delay < 160 ? delay / 40 : (delay - 120) / 10;
    const double rating = std::clamp(93.2 - delayCost - 2.5 * figures->lossPct, 0.0, 100.0);
    if (rating >= 80)
        return {4, QStringLiteral("ótima"), rating};
    if (rating >= 70)
        return {3, QStringLiteral("boa"), rating};
    if (rating >= 60)
        return {2, QStringLiteral("regular"), rating};
    return {1, QStringLiteral("ruim"), rating};
}

QString echoNoticeOf(const std::optional<CallFigures>& figures) {
    if (!figures)
        return {};
    if (figures->echoCanceller == QLatin1String("engine"))
        return QStringLiteral("Cancelamento de eco reduzido");
    if (figures->echoCanceller == QLatin1String("none"))
        return QStringLiteral("Sem cancelamento de eco");
    return {};
}

} // namespace zadi::app
