/*
 * Checks an address against the scheme list given at construction, then passes it to
 * QDesktopServices; a refusal is logged and answered with false.
 */
#include "url_launcher.h"

#include "debug_log.h"

#include <QDesktopServices>

namespace zadi::platform {

QStringList DesktopUrlLauncher::defaultSchemes() {
    QStringList schemes{QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("mailto")};
#ifdef Q_OS_WIN
    schemes.append(QStringLiteral("ms-settings"));
#endif
    return schemes;
}

DesktopUrlLauncher::DesktopUrlLauncher(QStringList allowedSchemes)
    : allowedSchemes_(std::move(allowedSchemes)) {}

bool DesktopUrlLauncher::open(const QUrl& url) {
    if (!url.isValid() || url.isRelative() ||
        !allowedSchemes_.contains(url.scheme(), Qt::CaseInsensitive)) {
        // toDisplayString() drops the password in any case; RemoveUserInfo keeps the user name out
        // of the log too.
        debugLog(QStringLiteral("abrir endereço recusado: ") +
                 url.toDisplayString(QUrl::RemoveUserInfo));
        return false;
    }
    return QDesktopServices::openUrl(url);
}

} // namespace zadi::platform
