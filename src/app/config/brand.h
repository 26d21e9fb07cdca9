#pragma once
// Build-time brand constants and the values derived from them: the seed colour of the theme and
// the central server from which every central-server address is built.

#include <QString>

#include <cstdint>

namespace zadi::app {

class Brand {
public:
    static constexpr const char* seedColorText = "1E88E5";
    static constexpr std::uint32_t fallbackSeedColor = 0xFF5B5BD6;

    // The opaque ARGB seed colour read from `text` ("#" allowed), or the fallback.
    static std::uint32_t seedColorFrom(const QString& text);
    static std::uint32_t seedColor() { return seedColorFrom(QString::fromLatin1(seedColorText)); }

    // The default central server URL of this build (a wss:// URL on port 8443, or "").
    static QString defaultCentralServerUrl();
    // The fallback gateway base URL of this build (plain HTTP on port 8090).
    static QString gatewayFallbackUrl();
    // Whether lines accept a WebSocket certificate that fails verification (build setting).
    static bool acceptInvalidWebSocketCertificates();

    // The host of `url` read leniently, or "" when it does not parse or has no host.
    static QString centralHostOf(const QString& url);
    static QString termsUrlOf(const QString& url);
    static QString privacyUrlOf(const QString& url);

    static QString centralHost() { return centralHostOf(defaultCentralServerUrl()); }
    static QString termsUrl() { return termsUrlOf(defaultCentralServerUrl()); }
    static QString privacyUrl() { return privacyUrlOf(defaultCentralServerUrl()); }
};

} // namespace zadi::app
