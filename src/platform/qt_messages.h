#pragma once
// Qt's and QML's own warnings go to the program's debug log, and so to zadi.log, as plain lines
// like every other: no level or time stamp, through the same secret filter.

#include <QString>
#include <QtGlobal>

namespace zadi::platform {

// From now on every Qt message becomes a line of the debug log; a fatal one still ends the
// program. Answers the handler it replaced.
QtMessageHandler routeQtMessagesToLog();

// The line a Qt message becomes: "Qt: <text>", with its category before the text unless it is
// the default one ("Qt: qt.qpa.xcb: <text>").
QString qtMessageLine(const QMessageLogContext& context, const QString& text);

} // namespace zadi::platform
