/*
 * Splits a count of seconds into clock parts, after raising negative values to zero.
 */
#include "app/models/duration_text.h"

#include <algorithm>

namespace zadi::app {

QString durationText(qint64 seconds, MinuteDigits minutes) {
    const qint64 total = std::max<qint64>(0, seconds);
    const qint64 hours = total / 3600;
    const auto two = [](qint64 value) {
        return QStringLiteral("%1").arg(value, 2, 10, QChar(u'0'));
    };
    const QString secondsPart = u':' + two(total % 60);
    // From one hour on, the minutes choice has no effect: 3723 gives 1, 62 % 60 = 2 and 3, so
    // "1:02:03".
    if (hours > 0)
        return QString::number(hours) + u':' + two(total / 60 % 60) + secondsPart;
    const qint64 wholeMinutes = total / 60;
    return (minutes == MinuteDigits::Two ? two(wholeMinutes) : QString::number(wholeMinutes)) +
           secondsPart;
}

} // namespace zadi::app
