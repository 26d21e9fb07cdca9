#pragma once
// Sends RFC 4733 telephone events in the audio stream: while a tone is on, each outgoing audio
// packet is replaced by an event packet with the same sequence number and source, so the
// stream stays continuous. start()/stop() come from the main loop, process() from the
// streaming thread; they meet only through atomics.

#include <gst/gst.h>

#include <atomic>
#include <cstdint>

namespace zadi::media {

class DtmfInjector {
public:
    // Payload type and clock rate of the negotiated telephone-event, and the audio clock rate.
    void configure(int payloadType, int eventClockRate, int audioClockRate);
    bool configured() const { return payloadType_ >= 0; }
    // Event number 0-15.
    void start(int event);
    void stop();

    // Replaces `*buffer` (an outgoing audio RTP packet) while an event is on.
    void process(GstBuffer** buffer);

private:
    std::atomic<int> payloadType_{-1};
    std::atomic<int> eventRate_{8000};
    std::atomic<int> audioRate_{8000};
    std::atomic<int> requested_{-1};
    std::atomic<bool> stopRequested_{false};

    // Streaming thread only.
    int active_ = -1;
    bool first_ = false;
    int endPackets_ = 0;
    std::uint32_t startTimestamp_ = 0;
    std::uint32_t duration_ = 0;
};

} // namespace zadi::media
