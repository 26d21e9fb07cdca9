#pragma once
// Brand constants and the values derived from them: the seed colour of the theme and the central
// server from which every central-server address is built. The central server is chosen once at
// start-up (command line, settings file, or the build's default, which may be none).

#include <QString>

#include <cstdint>
#include <optional>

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
    // The central server of this run; the build's default until start-up chooses one.
    static QString centralServerUrl();
    static void setCentralServerUrl(const QString& url);
    // A central server as a person names it: a URL with a host ("wss://central.example:8443"),
    // or a host with an optional port, read as wss://HOST:8443. A blank text names none ("").
    // Absent when the text names no usable host.
    static std::optional<QString> centralServerUrlOf(const QString& given);
    // The central server of a run: the command line's when given, else the settings file's when
    // it is usable, else the build's default. `ignored` says why a setting was passed over.
    static QString chooseCentralServerUrl(const std::optional<QString>& commandLine,
                                          const std::optional<QString>& setting,
                                          QString* ignored = nullptr);
    // The fallback gateway base URL of this build (plain HTTP on port 8090).
    static QString gatewayFallbackUrl();
    // Whether lines accept a WebSocket certificate that fails verification (build setting).
    static bool acceptInvalidWebSocketCertificates();

    // The host of `url` read leniently, or "" when it does not parse or has no host.
    static QString centralHostOf(const QString& url);
    static QString termsUrlOf(const QString& url);
    static QString privacyUrlOf(const QString& url);

    static QString centralHost() { return centralHostOf(centralServerUrl()); }
    static QString termsUrl() { return termsUrlOf(centralServerUrl()); }
    static QString privacyUrl() { return privacyUrlOf(centralServerUrl()); }
};

} // namespace zadi::app
