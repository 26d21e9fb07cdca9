/*
 * Converts between microsecond wall times and ISO-style text. Whole seconds go through QDateTime,
 * which applies the time zone, while the microseconds are split off and joined again by integer
 * arithmetic, so none are lost to its millisecond precision.
 */
#include "local_date_time.h"

#include <QDateTime>
#include <QRegularExpression>

namespace zadi::app {

namespace {
constexpr std::int64_t microsPerSecond = 1'000'000;
} // namespace

QString formatLocalDateTime(platform::WallTime time) {
    const std::int64_t micros = time.time_since_epoch().count();
    std::int64_t seconds = micros / microsPerSecond;
    std::int64_t fraction = micros % microsPerSecond;
    // Division truncates toward zero, so times before 1970 need a floor: -1 microsecond gives
    // second 0 and fraction -1, corrected to second -1 and fraction 999999.
    if (fraction < 0) {
        fraction += microsPerSecond;
        --seconds;
    }
    const QDateTime local = QDateTime::fromSecsSinceEpoch(seconds, Qt::LocalTime);
    return local.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + u'.' +
           QStringLiteral("%1").arg(fraction, 6, 10, QLatin1Char('0'));
}

std::optional<platform::WallTime> parseLocalDateTime(const QString& text) {
    // Group 6 holds the seconds, 7 the fraction and 8 the zone; each is empty when left out.
    static const QRegularExpression pattern(QStringLiteral(
        R"(^(\d{4})-(\d{2})-(\d{2})[T ](\d{2}):(\d{2})(?::(\d{2})(?:[.,](\d{1,9}))?)?)"
        R"((Z|[+-]\d{2}(?::?\d{2})?)?$)"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    auto number = [&](int group) { return match.captured(group).toInt(); };
    const QDate date(number(1), number(2), number(3));
    // Omitted seconds are captured as empty text, which toInt() reads as 0.
    const QTime clock(number(4), number(5), number(6));
    if (!date.isValid() || !clock.isValid())
        return std::nullopt;

    QDateTime moment;
    const QString zone = match.captured(8);
    if (zone.isEmpty()) {
        moment = QDateTime(date, clock, Qt::LocalTime);
    } else if (zone == u"Z") {
        moment = QDateTime(date, clock, Qt::UTC);
    } else {
        // The sign covers hours and minutes together: "-03:30" gives -(3 * 3600 + 30 * 60) =
        // -12600 seconds.
        const int sign = zone.startsWith(u'-') ? -1 : 1;
        const QString digits = zone.mid(1).remove(u':');
        const int hours = digits.left(2).toInt();
        const int minutes = digits.size() > 2 ? digits.mid(2).toInt() : 0;
        if (hours > 23 || minutes > 59)
            return std::nullopt;
        moment = QDateTime(date, clock, Qt::OffsetFromUTC, sign * (hours * 3600 + minutes * 60));
    }
    if (!moment.isValid())
        return std::nullopt;

    // Padded on the right, then cut to six digits: "5" becomes 500000 microseconds, "123456789"
    // becomes 123456, and no fraction becomes 0.
    const std::int64_t fraction = match.captured(7).leftJustified(6, u'0').left(6).toLongLong();
    return platform::WallTime(
        std::chrono::microseconds(moment.toSecsSinceEpoch() * microsPerSecond + fraction));
}

} // namespace zadi::app
