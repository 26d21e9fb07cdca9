// The DTMF queue: digits wait for the media to connect, then go out one at a time as RFC 4733
// events; the far end's events come back from the bus as digits.

#include "webrtc_session_private.h"

#include "dtmf_injector.h"

#include <algorithm>

namespace zadi::media {

namespace {

int dtmfEventNumber(char tone) {
    if (tone >= '0' && tone <= '9')
        return tone - '0';
    if (tone == '*')
        return 10;
    if (tone == '#')
        return 11;
    if (tone >= 'A' && tone <= 'D')
        return 12 + (tone - 'A');
    if (tone >= 'a' && tone <= 'd')
        return 12 + (tone - 'a');
    return -1;
}

char dtmfTone(int number) {
    static constexpr char tones[] = "0123456789*#ABCD";
    return number >= 0 && number < 16 ? tones[number] : '\0';
}

} // namespace

bool WebRtcSession::sendDtmf(char tone, std::chrono::milliseconds duration) {
    const int number = dtmfEventNumber(tone);
    if (number < 0 || closed_ || !dtmf_->configured())
        return false;
    tones_.emplace_back(number, std::clamp(duration, std::chrono::milliseconds(40),
                                           std::chrono::milliseconds(6000)));
    if (!toneOn_ && !toneTimer_.active())
        startNextTone();
    return true;
}

void WebRtcSession::startNextTone() {
    // Digits wait for the media to connect: sent before, their packets would be lost.
    if (tones_.empty() || closed_ || !verified_)
        return;
    const auto [number, duration] = tones_.front();
    tones_.pop_front();
    dtmf_->start(number);
    toneOn_ = true;
    toneTimer_ = clock_.singleShot(duration, [this] {
        dtmf_->stop();
        toneOn_ = false;
        // A short pause keeps consecutive equal digits apart.
        toneTimer_ = clock_.singleShot(std::chrono::milliseconds(60), [this] { startNextTone(); });
    });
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
