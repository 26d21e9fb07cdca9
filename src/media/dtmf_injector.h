#pragma once
// Sends RFC 4733 telephone events in the audio stream: while a tone is on, each outgoing audio
// packet is replaced by an event packet with the same sequence number and source, so the
// stream stays continuous. start()/stop() come from the main loop, process() from the
// streaming thread. Every started event goes out, for at least one packet, even when the
// stream sent nothing while it was on (a stream that starts late, a busy machine).

#include <gst/gst.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>

namespace zadi::media {

class DtmfInjector {
public:
    // Payload type and clock rate of the negotiated telephone-event, and the audio clock rate.
    void configure(int payloadType, int eventClockRate, int audioClockRate);
    bool configured() const { return payloadType_ >= 0; }
    // Event number 0-15.
    void start(int event);
    // Ends the event started last.
    void stop();

    // Replaces `*buffer` (an outgoing audio RTP packet) while an event is on.
    void process(GstBuffer** buffer);

private:
    struct Event {
        int number;
        bool stopped = false;
    };
    // The event to send in this packet and whether it has been stopped; false when none is on.
    bool current(Event& event);
    void finishCurrent();

    std::atomic<int> payloadType_{-1};
    std::atomic<int> eventRate_{8000};
    std::atomic<int> audioRate_{8000};
    std::mutex mutex_;
    std::deque<Event> events_; // the front one is on the wire once `sending_`

    // Streaming thread only.
    bool sending_ = false;
    bool first_ = false;
    int endPackets_ = 0;
    std::uint32_t startTimestamp_ = 0;
    std::uint32_t duration_ = 0;
};

} // namespace zadi::media
