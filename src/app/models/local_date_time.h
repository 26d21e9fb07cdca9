#pragma once
// The text form of a moment as a local date and time: ISO 8601 with six fractional digits and no
// zone, for example 2025-03-14T09:05:07.123456.

#include "platform/clock.h"

#include <QString>

#include <optional>

namespace zadi::app {

QString formatLocalDateTime(platform::WallTime time);

// Reads "yyyy-MM-ddTHH:mm[:ss[.f]]" (a space may stand for the "T"; up to nine fractional digits,
// kept to the microsecond) as local time. A trailing "Z" or "+hh:mm"/"-hh:mm" offset names the
// zone instead. Absent when the text is not such a date and time.
std::optional<platform::WallTime> parseLocalDateTime(const QString& text);

} // namespace zadi::app
