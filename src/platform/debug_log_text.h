#pragma once
// What a debug-log line may carry when parts of it come from outside: control characters made
// visible instead of acted on, and values and lines cut to a bounded length.

#include <QString>
#include <QStringView>

#include <string_view>

namespace zadi::platform {

// Longest value from outside kept in a line, and longest line written.
inline constexpr qsizetype kMaxLoggedValue = 200;
inline constexpr qsizetype kMaxLogLine = 2000;

// `text` with each control character (C0, DEL, C1) and each invisible mark that reorders or hides
// text written as "\xNN" or "\u{NNNN}": nothing logged can move the cursor, ring, recolour the
// terminal or start a line of its own.
QString escapeControls(QStringView text);
// `text` cut to `maxChars` characters, the cut noted at the end as "…(+N)".
QString capped(const QString& text, qsizetype maxChars);
// A value received from the network, ready to be put in a log line: escaped and capped at
// kMaxLoggedValue. The byte form is read as UTF-8.
QString logValue(QStringView value);
QString logValue(std::string_view utf8);

} // namespace zadi::platform
