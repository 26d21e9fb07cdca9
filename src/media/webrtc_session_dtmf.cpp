// DTMF in the call: digits go to the queue once the far end can receive events, and the far
// end's events come back from the bus as digits.

#include "webrtc_session_private.h"

#include "dtmf_injector.h"

namespace zadi::media {

bool WebRtcSession::sendDtmf(char tone, std::chrono::milliseconds duration) {
    if (closed_ || !dtmf_->configured())
        return false;
    return tones_.push(tone, duration);
}

void WebRtcSession::onDtmfEvent(const GstStructure* event) {
    int number = -1;
    gboolean start = TRUE;
    gst_structure_get_int(event, "number", &number);
    gst_structure_get_boolean(event, "start", &start);
    if (const char tone = dtmfTone(number); tone && start)
        Q_EMIT dtmfReceived(tone);
}

} // namespace zadi::media
