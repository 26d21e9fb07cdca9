// Following the link during a call: the jitter buffer's depth from how late the far end's
// packets arrive, the encoder's in-band redundancy from the loss the far end reports, and the
// pipeline's latency kept in step with both.

#include "webrtc_session_private.h"

#include "platform/debug_log.h"

#include <gst/rtp/gstrtpbuffer.h>

#include <QCoro/QCoroTask>

namespace zadi::media {

using namespace session;

namespace {

using namespace std::chrono_literals;

// How often the depth is looked at, and every how many looks the far end's loss report is.
// Receiver reports come every few seconds; the depth reacts to late packets within this.
constexpr auto kAdaptPeriod = 500ms;
constexpr int kLossEvery = 8;
// How long the speaker follows a new latency at once, and its usual tolerance afterwards (the
// sink's defaults).
constexpr auto kRealign = 1s;
constexpr guint64 kSinkAlignment = 40 * GST_MSECOND;
constexpr guint64 kSinkDiscontWait = GST_SECOND;

// The link as a streaming thread sees it: each packet that reaches the jitter buffer, with the
// time it came, passed on to the session.
struct ArrivalWatch {
    Bridge bridge;
    int clockRate = 0;
};

GstPadProbeReturn onRtpArrived(GstPad* pad, GstPadProbeInfo* info, gpointer data) {
    auto* watch = static_cast<ArrivalWatch*>(data);
    GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    if (!buffer)
        return GST_PAD_PROBE_OK;
    if (watch->clockRate == 0) {
        if (GstCaps* caps = gst_pad_get_current_caps(pad)) {
            gst_structure_get_int(gst_caps_get_structure(caps, 0), "clock-rate",
                                  &watch->clockRate);
            gst_caps_unref(caps);
        }
    }
    GstRTPBuffer rtp = GST_RTP_BUFFER_INIT;
    if (watch->clockRate <= 0 || !gst_rtp_buffer_map(buffer, GST_MAP_READ, &rtp))
        return GST_PAD_PROBE_OK;
    const std::uint32_t timestamp = gst_rtp_buffer_get_timestamp(&rtp);
    const int payloadType = gst_rtp_buffer_get_payload_type(&rtp);
    gst_rtp_buffer_unmap(&rtp);
    const std::chrono::nanoseconds arrival(gst_util_get_timestamp());
    const int rate = watch->clockRate;
    watch->bridge.post([arrival, timestamp, payloadType, rate](WebRtcSession& s) {
        s.onPacketArrived(arrival, timestamp, payloadType, rate);
    });
    return GST_PAD_PROBE_OK;
}

// webrtcbin's RTP bin, which makes one jitter buffer per stream of the far end.
GstElement* rtpBinOf(GstElement* webrtc) {
    GstElement* found = nullptr;
    GstIterator* it = gst_bin_iterate_elements(GST_BIN(webrtc));
    GValue item = G_VALUE_INIT;
    while (!found && gst_iterator_next(it, &item) == GST_ITERATOR_OK) {
        auto* element = GST_ELEMENT(g_value_get_object(&item));
        GstElementFactory* factory = gst_element_get_factory(element);
        if (factory && g_strcmp0(GST_OBJECT_NAME(factory), "rtpbin") == 0)
            found = GST_ELEMENT(gst_object_ref(element));
        g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(it);
    return found;
}

} // namespace

void WebRtcSession::watchJitterBuffer() {
    GstElement* rtpBin = rtpBinOf(webrtc_);
    if (!rtpBin)
        return;
    using NewJitterBuffer = void (*)(GstElement*, GstElement*, guint, guint, gpointer);
    NewJitterBuffer onNew = [](GstElement*, GstElement* buffer, guint, guint, gpointer data) {
        auto* bridge = static_cast<Bridge*>(data);
        GstPad* in = gst_element_get_static_pad(buffer, "sink");
        gst_pad_add_probe(
            in, GST_PAD_PROBE_TYPE_BUFFER, onRtpArrived, new ArrivalWatch{*bridge},
            [](gpointer watch) { delete static_cast<ArrivalWatch*>(watch); });
        gst_object_unref(in);
        bridge->post([held = GST_ELEMENT(gst_object_ref(buffer))](WebRtcSession& s) {
            if (s.jitterBuffer_)
                gst_object_unref(s.jitterBuffer_);
            s.jitterBuffer_ = held;
            s.applyBufferDepth();
        });
    };
    g_signal_connect_data(rtpBin, "new-jitterbuffer", G_CALLBACK(onNew),
                          new Bridge{mailbox_, this}, freeBridge, GConnectFlags(0));
    gst_object_unref(rtpBin);
    adaptTimer_ = clock_.periodic(kAdaptPeriod, [this] { adaptToLink(); });
}

void WebRtcSession::onPacketArrived(std::chrono::nanoseconds arrival, std::uint32_t rtpTime,
                                    int payloadType, int clockRate) {
    // Telephone events keep the time of the event's start in every packet: they tell nothing of
    // the link's lateness.
    if (payloadType == audioPayloadType_)
        playoutDelay_.packetArrived(arrival, rtpTime, clockRate);
}

void WebRtcSession::applyBufferDepth() {
    if (!jitterBuffer_)
        return;
    g_object_set(jitterBuffer_, "latency", guint(bufferDepth_.count()), nullptr);
    // The new latency moves the time the speaker plays at, but the sink lets its audio drift up
    // to 40 ms from that time and follows only after a second of it (measured: a change under
    // 40 ms never took effect, and packets it had made room for came too late to play). For a
    // moment it follows at once; for good it cannot, because a sound server's echo canceller
    // then makes it jump all the time.
    if (!sink_)
        return;
    g_object_set(sink_, "alignment-threshold", guint64(5 * GST_MSECOND), "discont-wait",
                 guint64(0), nullptr);
    realignTimer_ = clock_.singleShot(kRealign, [this] {
        if (!closed_)
            g_object_set(sink_, "alignment-threshold", kSinkAlignment, "discont-wait",
                         kSinkDiscontWait, nullptr);
    });
}

void WebRtcSession::adaptToLink() {
    if (closed_)
        return;
    const auto depth = playoutDelay_.depth(std::chrono::nanoseconds(gst_util_get_timestamp()));
    if (depth != bufferDepth_) {
        platform::debugLog(QStringLiteral("Media: jitter buffer %1 -> %2 ms (packets up to %3 ms late)")
                               .arg(bufferDepth_.count())
                               .arg(depth.count())
                               .arg(playoutDelay_.lateness().count()));
        bufferDepth_ = depth;
        applyBufferDepth();
    }
    if (++adaptTicks_ % kLossEvery == 0 && opusEncoder_)
        QCoro::connect(statistics(), this, [this](const std::vector<StatsReport>& reports) {
            followReportedLoss(reports);
        });
}

void WebRtcSession::followReportedLoss(const std::vector<StatsReport>& reports) {
    if (closed_ || !opusEncoder_)
        return;
    for (const StatsReport& report : reports) {
        if (report.type != QLatin1String("remote-inbound-rtp"))
            continue;
        const QVariant fraction = report.values.value(QStringLiteral("fractionLost"));
        if (!fraction.isValid())
            continue;
        const int before = lossProtection_.percentage();
        const int now = lossProtection_.update(fraction.toDouble());
        if (now != before)
            g_object_set(opusEncoder_, "packet-loss-percentage", now, nullptr);
        return;
    }
}

} // namespace zadi::media
