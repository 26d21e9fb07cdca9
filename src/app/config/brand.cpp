/*
 * Reads the theme's seed colour and settles which central server a run uses. The server is kept in
 * one process-wide optional, and the host, terms and privacy addresses are computed from it on
 * each call, so they follow a later change.
 */
#include "brand.h"

#include <QUrl>

#include <algorithm>

namespace zadi::app {

namespace {

std::optional<QString>& chosenCentralServer() {
    // Unset means the build's default applies; a set but empty string means no server at all.
    static std::optional<QString> url;
    return url;
}

} // namespace

std::uint32_t Brand::seedColorFrom(const QString& text) {
    QString digits = text;
    digits.remove(QLatin1Char('#'));
    digits = digits.trimmed();
    // Sixteen hex digits are the most that fit the 64-bit value parsed below.
    const bool hex = !digits.isEmpty() && digits.size() <= 16 &&
                     std::all_of(digits.begin(), digits.end(), [](QChar c) {
                         return c.isDigit() || (c.toLower() >= QLatin1Char('a') &&
                                                c.toLower() <= QLatin1Char('f'));
                     });
    if (!hex)
        return fallbackSeedColor;
    const qulonglong value = digits.toULongLong(nullptr, 16);
    // Keeps the low 32 bits and forces full alpha: "1E88E5" and "801E88E5" both give 0xFF1E88E5.
    return 0xFF000000u | static_cast<std::uint32_t>(value & 0xFFFFFFFFu);
}

QString Brand::defaultCentralServerUrl() {
    return QStringLiteral(ZADI_CENTRAL_SERVER_URL);
}

QString Brand::centralServerUrl() {
    return chosenCentralServer().value_or(defaultCentralServerUrl());
}

void Brand::setCentralServerUrl(const QString& url) {
    chosenCentralServer() = url;
}

std::optional<QString> Brand::centralServerUrlOf(const QString& given) {
    const QString text = given.trimmed();
    if (text.isEmpty())
        return QString();
    if (std::any_of(text.begin(), text.end(), [](QChar c) { return c.isSpace(); }))
        return std::nullopt;
    const QString url =
        text.contains(QLatin1String("://"))
            ? text
            : QStringLiteral("wss://") + text +
                  (text.contains(QLatin1Char(':')) ? QString() : QStringLiteral(":8443"));
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid() || parsed.host().isEmpty() || !parsed.userInfo().isEmpty())
        return std::nullopt;
    return url;
}

QString Brand::chooseCentralServerUrl(const std::optional<QString>& commandLine,
                                      const std::optional<QString>& setting, QString* ignored) {
    // An empty command-line value also wins here, so it can switch off a configured server.
    if (commandLine)
        return *commandLine;
    if (setting) {
        if (const auto url = centralServerUrlOf(*setting))
            return *url;
        // Receives the rejected text itself, and is left untouched in every other case.
        if (ignored)
            *ignored = *setting;
    }
    return defaultCentralServerUrl();
}

QString Brand::gatewayFallbackUrl() {
    return QStringLiteral(ZADI_GATEWAY_FALLBACK_URL);
}

bool Brand::acceptInvalidWebSocketCertificates() {
    return ZADI_ACCEPT_INVALID_WS_CERTIFICATES;
}

QString Brand::centralHostOf(const QString& url) {
    const QUrl parsed(url, QUrl::TolerantMode);
    if (!parsed.isValid())
        return {};
    return parsed.host();
}

QString Brand::termsUrlOf(const QString& url) {
    const QString host = centralHostOf(url);
    // Only the host is carried over, so the port 8443 of the server URL does not reach the web
    // page's address.
    return host.isEmpty() ? QString()
                          : QStringLiteral("https://") + host + QStringLiteral("/termo-de-adesao");
}

QString Brand::privacyUrlOf(const QString& url) {
    const QString host = centralHostOf(url);
    return host.isEmpty()
               ? QString()
               : QStringLiteral("https://") + host + QStringLiteral("/politica-de-privacidade");
}

} // namespace zadi::app
