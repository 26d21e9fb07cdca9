#include "media_engine.h"

#include "webrtc_session.h"

#include "gst/element.h"
#include "gst/setup.h"
#include "platform/debug_log.h"

#include <gst/gst.h>
#include <openssl/crypto.h>

#include <cmath>
#include <cstdlib>
#include <mutex>

namespace zadi::media {

std::optional<std::chrono::microseconds> captureFragmentOf(double milliseconds) {
    if (!(milliseconds >= 5 && milliseconds <= 20))
        return std::nullopt;
    return std::chrono::microseconds(std::lround(milliseconds * 1000));
}

MediaEngine::MediaEngine(MediaEngineSettings settings, platform::Clock& clock)
    : settings_(std::move(settings))
    , clock_(clock) {
    initialize();
}

namespace {

// The recording of the engine's `n`-th session (from 1): the path itself, then a numeric
// suffix before the file's extension.
std::string numberedPath(const std::string& path, unsigned n) {
    if (n <= 1)
        return path;
    const auto slash = path.find_last_of('/');
    const auto dot = path.find_last_of('.');
    const bool hasExtension =
        dot != std::string::npos && dot > 0 && (slash == std::string::npos || dot > slash + 1);
    const std::string number = std::to_string(n);
    if (!hasExtension)
        return path + '-' + number;
    return path.substr(0, dot) + '-' + number + path.substr(dot);
}

} // namespace

std::unique_ptr<MediaSession> MediaEngine::createSession(const AudioConstraints& constraints,
                                                         const IceServers& servers) {
    MediaEngineSettings settings = settings_;
    if (!servers.empty())
        settings.iceServers = servers;
    if (!settings.recordPath.empty())
        settings.recordPath = numberedPath(settings.recordPath, ++recordings_);
    if (std::string error; !gst::ensureInitialized(&error)) {
        platform::debugLog(
            QStringLiteral("Media: GStreamer: %1").arg(QString::fromStdString(error)));
        return nullptr;
    }
    try {
        return std::make_unique<WebRtcSession>(constraints, settings, clock_);
    } catch (const gst::MissingPlugin& e) {
        platform::debugLog(QStringLiteral("Media: %1").arg(QString::fromUtf8(e.what())));
        return nullptr;
    }
}

void MediaEngine::initialize() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (!gst::ensureInitialized())
            return;
        // The first DTLS element of the process makes the certificate every call shares; it
        // takes a noticeable part of a second, so it is made now, away from call set-up. A
        // process that ends sooner waits for it: exiting under it would tear its libraries down
        // while it runs. OpenSSL is started here first, so that its own exit handler, which
        // frees its locks, is registered before the join and runs after it.
        OPENSSL_init_crypto(OPENSSL_INIT_ADD_ALL_CIPHERS | OPENSSL_INIT_ADD_ALL_DIGESTS, nullptr);
        static GThread* warmUp = g_thread_new(
            "dtls-certificate",
            [](gpointer) -> gpointer {
                if (GstElement* dtls = gst_element_factory_make("dtlsdec", nullptr))
                    gst_object_unref(dtls);
                return nullptr;
            },
            nullptr);
        std::atexit([] { g_thread_join(warmUp); });
    });
}

} // namespace zadi::media
