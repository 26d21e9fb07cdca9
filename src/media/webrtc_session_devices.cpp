// Switching microphone and speaker during the call, with the echo canceller following them.

#include "webrtc_session_private.h"

#include "device_lookup.h"
#include "echo_cancel_route.h"
#include "platform/debug_log.h"

#include <cstdlib>

namespace zadi::media {

namespace {

// Whether the stream of a pulse element plays on `device`, or is not open yet (it opens on the
// device it was given). A stream the sound server moved away, because its device went, is not.
bool streamOn(GstElement* element, const std::string& device) {
    gchar* current = nullptr;
    g_object_get(element, "current-device", &current, nullptr);
    const bool on = !current || !*current || device == current;
    g_free(current);
    return on;
}

} // namespace

// Choosing the device a stream already plays on changes nothing: no device probe, no new
// canceller, no gap in the audio.
bool WebRtcSession::selectCaptureDevice(const std::string& id) {
    if (closed_)
        return false;
    if (g_str_equal(G_OBJECT_TYPE_NAME(source_), "GstAudioTestSrc")) {
        if (id.rfind("tone:", 0) != 0)
            return false;
        const double hz = std::atof(id.c_str() + 5);
        if (hz <= 0 || hz > 20000)
            return false;
        g_object_set(source_, "freq", hz, nullptr);
        return true;
    }
    if (id == captureId_ && streamOn(source_, echoCancel_ ? echoCancel_->source() : id))
        return true;
    if (!deviceExists(DeviceRole::Capture, id))
        return false;
    captureId_ = id;
    rerouteDevices();
    return true;
}

bool WebRtcSession::selectPlayoutDevice(const std::string& id) {
    if (closed_)
        return false;
    if (id == playoutId_ && streamOn(sink_, echoCancel_ ? echoCancel_->sink() : id))
        return true;
    if (!deviceExists(DeviceRole::Playout, id))
        return false;
    playoutId_ = id;
    rerouteDevices();
    return true;
}

void WebRtcSession::rerouteDevices() {
    // A canceller serves one microphone and one speaker: a new pair needs a new canceller.
    if (echoCancel_) {
        std::string refusal;
        auto next = EchoCancelRoute::create(captureId_, playoutId_, noiseSuppression_,
                                            autoGainControl_, refusal);
        if (next) {
            g_object_set(source_, "device", next->source().c_str(), nullptr);
            g_object_set(sink_, "device", next->sink().c_str(), nullptr);
            echoCancel_ = std::move(next);
            return;
        }
        echoCancel_.reset();
        echoCanceller_ = EchoCanceller::None;
        platform::debugLog(
            QStringLiteral("Echo cancellation: the sound server refused the new devices (%1); "
                           "the call goes on without")
                .arg(QString::fromStdString(refusal)));
    }
    if (g_str_equal(G_OBJECT_TYPE_NAME(source_), "GstPulseSrc") && !captureId_.empty())
        g_object_set(source_, "device", captureId_.c_str(), nullptr);
    if (!playoutId_.empty())
        g_object_set(sink_, "device", playoutId_.c_str(), nullptr);
}

} // namespace zadi::media
