/*
 * Turns configuration text into brand values. Colour text becomes an opaque ARGB number or a fixed
 * fallback, and the central server URL is reduced to its host, from which the terms and privacy
 * pages are built. The functions hold no state.
 */
#include "brand.h"

#include <QUrl>

#include <algorithm>

namespace zadi::app {

std::uint32_t Brand::seedColorFrom(const QString& text) {
    QString digits = text;
    digits.remove(QLatin1Char('#'));
    digits = digits.trimmed();
    // Sixteen hex digits are the most that fit in the 64-bit value read below.
    const bool hex = !digits.isEmpty() && digits.size() <= 16 &&
                     std::all_of(digits.begin(), digits.end(), [](QChar c) {
                         return c.isDigit() || (c.toLower() >= QLatin1Char('a') &&
                                                c.toLower() <= QLatin1Char('f'));
                     });
    if (!hex)
        return fallbackSeedColor;
    const qulonglong value = digits.toULongLong(nullptr, 16);
    // Keeps the low 32 bits and forces alpha to FF: "#1E88E5" gives 0xFF1E88E5, and so does
    // "801E88E5".
    return 0xFF000000u | static_cast<std::uint32_t>(value & 0xFFFFFFFFu);
}

QString Brand::defaultCentralServerUrl() {
    return QStringLiteral(ZADI_CENTRAL_SERVER_URL);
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
