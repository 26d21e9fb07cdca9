#include "qt_messages.h"

#include "debug_log.h"

namespace zadi::platform {

namespace {

void toLog(QtMsgType, const QMessageLogContext& context, const QString& text) {
    // A warning raised while a line is written (by the log file, say) is dropped, not looped on.
    thread_local bool writing = false;
    if (writing)
        return;
    writing = true;
    DebugLog::write(qtMessageLine(context, text));
    writing = false;
}

} // namespace

QString qtMessageLine(const QMessageLogContext& context, const QString& text) {
    const QLatin1String category(context.category ? context.category : "");
    if (category.isEmpty() || category == QLatin1String("default"))
        return QStringLiteral("Qt: ") + text;
    return QStringLiteral("Qt: ") + category + QStringLiteral(": ") + text;
}

QtMessageHandler routeQtMessagesToLog() {
    return qInstallMessageHandler(toLog);
}

} // namespace zadi::platform
