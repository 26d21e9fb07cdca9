#include "dtmf_injector.h"

#include <gst/rtp/gstrtpbuffer.h>

#include <algorithm>

namespace zadi::media {

void DtmfInjector::configure(int payloadType, int eventClockRate, int audioClockRate) {
    eventRate_ = eventClockRate;
    audioRate_ = audioClockRate;
    payloadType_ = payloadType;
}

void DtmfInjector::start(int event) {
    const std::lock_guard lock(mutex_);
    events_.push_back({event});
}

void DtmfInjector::stop() {
    const std::lock_guard lock(mutex_);
    if (!events_.empty())
        events_.back().stopped = true;
}

bool DtmfInjector::current(Event& event) {
    const std::lock_guard lock(mutex_);
    if (events_.empty())
        return false;
    event = events_.front();
    return true;
}

void DtmfInjector::finishCurrent() {
    const std::lock_guard lock(mutex_);
    if (!events_.empty())
        events_.pop_front();
}

void DtmfInjector::process(GstBuffer** buffer) {
    Event event{};
    if (!current(event))
        return;
    if (!sending_) {
        sending_ = true;
        first_ = true;
        endPackets_ = 0;
        duration_ = 0;
    }
    GstRTPBuffer audio = GST_RTP_BUFFER_INIT;
    if (!gst_rtp_buffer_map(*buffer, GST_MAP_READ, &audio))
        return;
    const std::uint32_t timestamp = gst_rtp_buffer_get_timestamp(&audio);
    const std::uint16_t sequence = gst_rtp_buffer_get_seq(&audio);
    const std::uint32_t ssrc = gst_rtp_buffer_get_ssrc(&audio);
    const GstClockTime pts = GST_BUFFER_PTS(*buffer);
    const GstClockTime length = GST_BUFFER_DURATION(*buffer);
    gst_rtp_buffer_unmap(&audio);

    // Event time runs on its own clock rate; the event keeps the timestamp of its start.
    const auto scale = [this](std::uint64_t samples) {
        return static_cast<std::uint32_t>(samples * static_cast<std::uint64_t>(eventRate_) /
                                          static_cast<std::uint64_t>(audioRate_));
    };
    if (first_)
        startTimestamp_ = timestamp;
    const std::uint32_t frame =
        GST_CLOCK_TIME_IS_VALID(length)
            ? static_cast<std::uint32_t>(gst_util_uint64_scale(length, eventRate_, GST_SECOND))
            : scale(960);
    // The field has 16 bits: an event longer than that (1.36 s at a 48 kHz event clock) says
    // the longest it can rather than wrapping round to a short one.
    if (endPackets_ == 0)
        duration_ = std::min<std::uint32_t>(scale(timestamp - startTimestamp_) + frame, 0xFFFF);
    // The first packet always starts the event: a receiver announces it from there.
    if (endPackets_ == 0 && event.stopped && !first_)
        endPackets_ = 3; // the end of an event is sent three times
    const bool ending = endPackets_ > 0;

    GstBuffer* packet = gst_rtp_buffer_new_allocate(4, 0, 0);
    GstRTPBuffer rtp = GST_RTP_BUFFER_INIT;
    gst_rtp_buffer_map(packet, GST_MAP_WRITE, &rtp);
    gst_rtp_buffer_set_payload_type(&rtp, static_cast<guint8>(payloadType_.load()));
    gst_rtp_buffer_set_seq(&rtp, sequence);
    gst_rtp_buffer_set_ssrc(&rtp, ssrc);
    gst_rtp_buffer_set_timestamp(&rtp, startTimestamp_);
    gst_rtp_buffer_set_marker(&rtp, first_);
    auto* payload = static_cast<guint8*>(gst_rtp_buffer_get_payload(&rtp));
    payload[0] = static_cast<guint8>(event.number);
    payload[1] = static_cast<guint8>((ending ? 0x80 : 0x00) | 10); // end bit, volume -10 dBm0
    payload[2] = static_cast<guint8>(duration_ >> 8);
    payload[3] = static_cast<guint8>(duration_ & 0xFF);
    gst_rtp_buffer_unmap(&rtp);
    GST_BUFFER_PTS(packet) = pts;
    GST_BUFFER_DURATION(packet) = length;

    gst_buffer_unref(*buffer);
    *buffer = packet;
    first_ = false;
    if (ending && --endPackets_ == 0) {
        sending_ = false;
        finishCurrent();
    }
}

} // namespace zadi::media
