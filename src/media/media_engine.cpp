#include "media_engine.h"

#include "webrtc_session.h"

#include <gst/gst.h>

#include <mutex>

namespace zadi::media {

MediaEngine::MediaEngine(MediaEngineSettings settings, platform::Clock& clock)
    : settings_(std::move(settings))
    , clock_(clock) {
    initialize();
}

std::unique_ptr<MediaSession> MediaEngine::createSession(const AudioConstraints& constraints) {
    return std::make_unique<WebRtcSession>(constraints, settings_, clock_);
}

void MediaEngine::initialize() {
    static std::once_flag once;
    std::call_once(once, [] {
        gst_init(nullptr, nullptr);
        // The first DTLS element of the process makes the certificate every call shares; it
        // takes a noticeable part of a second, so it is made now, away from call set-up.
        GThread* warmUp = g_thread_new(
            "dtls-certificate",
            [](gpointer) -> gpointer {
                if (GstElement* dtls = gst_element_factory_make("dtlsdec", nullptr))
                    gst_object_unref(dtls);
                return nullptr;
            },
            nullptr);
        g_thread_unref(warmUp);
    });
}

} // namespace zadi::media
