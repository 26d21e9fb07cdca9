// The call's audio offered to others (what the far end sends, what this side sends) and other
// calls' audio mixed into what this side sends: a local conference and a call's recording read
// from here. Pad probes on the streaming threads copy or add samples; nothing there waits.

#include "webrtc_session_private.h"

#include "gst/element.h"

#include <atomic>
#include <mutex>

namespace zadi::media {

struct WebRtcSession::SendMix {
    std::mutex mutex;
    std::vector<std::shared_ptr<AudioBuffer>> sources;
    std::atomic<bool> mixing{false};
};

namespace {

// How far another call's audio may run ahead of ours before its oldest part is dropped.
constexpr auto kMixDepth = std::chrono::milliseconds(120);

struct CaptureTaps {
    std::shared_ptr<WebRtcSession::SendMix> mix;
    std::shared_ptr<AudioTap> sent;
};

std::span<std::int16_t> samplesOf(GstMapInfo& map) {
    return {reinterpret_cast<std::int16_t*>(map.data), map.size / sizeof(std::int16_t)};
}

GstPadProbeReturn onCaptured(GstPad*, GstPadProbeInfo* info, gpointer data) {
    auto& taps = *static_cast<CaptureTaps*>(data);
    const bool mixing = taps.mix->mixing.load(std::memory_order_relaxed);
    if (!mixing && !taps.sent->listened())
        return GST_PAD_PROBE_OK;
    auto* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    if (mixing) {
        buffer = gst_buffer_make_writable(buffer);
        info->data = buffer;
        // A muted microphone marks its silence as a gap; with others mixed in it is audio.
        GST_BUFFER_FLAG_UNSET(buffer, GST_BUFFER_FLAG_GAP);
        GstMapInfo map;
        if (gst_buffer_map(buffer, &map, GST_MAP_READWRITE)) {
            std::lock_guard lock(taps.mix->mutex);
            for (const auto& source : taps.mix->sources)
                source->mixInto(samplesOf(map));
            gst_buffer_unmap(buffer, &map);
        }
    }
    if (taps.sent->listened()) {
        GstMapInfo map;
        if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
            taps.sent->write(samplesOf(map));
            gst_buffer_unmap(buffer, &map);
        }
    }
    return GST_PAD_PROBE_OK;
}

GstPadProbeReturn onFarAudio(GstPad*, GstPadProbeInfo* info, gpointer data) {
    auto& tap = **static_cast<std::shared_ptr<AudioTap>*>(data);
    if (!tap.listened())
        return GST_PAD_PROBE_OK;
    auto* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    GstMapInfo map;
    if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        tap.write(samplesOf(map));
        gst_buffer_unmap(buffer, &map);
    }
    return GST_PAD_PROBE_OK;
}

} // namespace

GstElement* WebRtcSession::tapFormat() {
    GstElement* format = gst::makeElement("capsfilter");
    GstCaps* caps = gst_caps_from_string("audio/x-raw,format=S16LE,rate=48000,channels=1");
    g_object_set(format, "caps", caps, nullptr);
    gst_caps_unref(caps);
    return format;
}

void WebRtcSession::tapCapture(GstElement* afterMute) {
    sendMix_ = std::make_shared<SendMix>();
    GstPad* pad = gst_element_get_static_pad(afterMute, "src");
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, onCaptured,
                      new CaptureTaps{sendMix_, sentTap_},
                      [](gpointer data) { delete static_cast<CaptureTaps*>(data); });
    gst_object_unref(pad);
}

void WebRtcSession::tapPlayback(GstElement* decoded) {
    GstPad* pad = gst_element_get_static_pad(decoded, "src");
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, onFarAudio,
                      new std::shared_ptr<AudioTap>(farTap_),
                      [](gpointer data) { delete static_cast<std::shared_ptr<AudioTap>*>(data); });
    gst_object_unref(pad);
}

std::shared_ptr<AudioTap> WebRtcSession::farAudio() {
    return farTap_;
}

std::shared_ptr<AudioTap> WebRtcSession::sentAudio() {
    return sentTap_;
}

bool WebRtcSession::setSendMix(const std::vector<std::shared_ptr<AudioTap>>& sources) {
    std::vector<std::shared_ptr<AudioBuffer>> buffers;
    if (!closed_)
        for (const auto& tap : sources)
            if (tap && tap != sentTap_)
                buffers.push_back(tap->buffer(kMixDepth));
    std::lock_guard lock(sendMix_->mutex);
    // The old buffers go here, after the probe let go of them.
    sendMix_->sources.swap(buffers);
    sendMix_->mixing = !sendMix_->sources.empty();
    return true;
}

} // namespace zadi::media
