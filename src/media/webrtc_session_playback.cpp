// The playback bin: the far end's streams, as webrtcbin announces them, decoded and played
// through the speaker volume; telephone events go to a depayloader that reports each on the bus.

#include "webrtc_session_private.h"

#include "gst/element.h"

#include "codec_chain.h"
#include "echo_cancel_route.h"

#include <atomic>
#include <utility>

namespace zadi::media {

using namespace session;

namespace {

// What the receive side needs on a streaming thread: it never touches the session itself. It
// lives as long as webrtcbin's signal handler, so it must not hold the pipeline that holds
// webrtcbin: that cycle kept every ended call's engine, with its ICE thread and sockets, alive.
// The pipeline is webrtcbin's parent whenever a pad appears.
struct ReceiveContext {
    GstElement* playback;
    std::atomic<bool> audioLinked{false};
    ~ReceiveContext() { gst_object_unref(playback); }
};

void linkBranch(GstElement* pipeline, GstPad* pad, GstElement* branch, GstElement* tail = nullptr) {
    gst_bin_add(GST_BIN(pipeline), branch);
    if (tail) {
        gst_bin_add(GST_BIN(pipeline), tail);
        gst_element_link(branch, tail);
        gst_element_sync_state_with_parent(tail);
    }
    GstPad* sink = gst_element_get_static_pad(branch, "sink");
    gst_pad_link(pad, sink);
    gst_object_unref(sink);
    // A branch that ends in a sink of its own (telephone events, streams we drop) plays at once.
    // Were it to follow the pipeline, it would pause while the speaker waits for its first
    // audio; then it would hold the streaming thread that has to bring that audio (the Opus
    // decoder keeps the first packet until the second arrives), and the far end's stream
    // would stop for good.
    if (tail)
        gst_element_sync_state_with_parent(branch);
    else
        gst_element_set_state(branch, GST_STATE_PLAYING);
}

// GStreamer 1.22's opusdec reports 120 ms of latency once it decodes in-band redundancy, while
// it holds one packet (20 ms): measured, the speaker then plays 100 ms later than it needs to.
// The latency it answers is corrected to what it holds.
constexpr GstClockTime kOpusRedundancyReported = 120 * GST_MSECOND;
constexpr GstClockTime kOpusRedundancyHeld = 20 * GST_MSECOND;

GstPadProbeReturn correctOpusLatency(GstPad*, GstPadProbeInfo* info, gpointer) {
    GstQuery* query = GST_PAD_PROBE_INFO_QUERY(info);
    if (GST_QUERY_TYPE(query) != GST_QUERY_LATENCY)
        return GST_PAD_PROBE_OK;
    gboolean live = FALSE;
    GstClockTime min = 0;
    GstClockTime max = 0;
    gst_query_parse_latency(query, &live, &min, &max);
    const GstClockTime excess = kOpusRedundancyReported - kOpusRedundancyHeld;
    if (min >= kOpusRedundancyReported)
        min -= excess;
    if (GST_CLOCK_TIME_IS_VALID(max) && max >= kOpusRedundancyReported)
        max -= excess;
    gst_query_set_latency(query, live, min, max);
    return GST_PAD_PROBE_OK;
}

void correctDecoderLatency(GstElement* branch) {
    GstElement* decoder = gst_bin_get_by_name(GST_BIN(branch), "opusdec");
    if (!decoder)
        return;
    GstPad* out = gst_element_get_static_pad(decoder, "src");
    gst_pad_add_probe(out,
                      GstPadProbeType(GST_PAD_PROBE_TYPE_QUERY_UPSTREAM | GST_PAD_PROBE_TYPE_PULL),
                      correctOpusLatency, nullptr, nullptr);
    gst_object_unref(out);
    gst_object_unref(decoder);
}

// Far-end streams appear as webrtcbin source pads: the first audio stream goes to playback,
// telephone-event to a depayloader, anything else to a sink that drops it.
void linkStream(ReceiveContext* ctx, GstElement* pipeline, GstPad* pad) {
    GstCaps* caps = gst_pad_get_current_caps(pad);
    if (!caps)
        caps = gst_pad_query_caps(pad, nullptr);
    const gchar* name = gst_structure_get_string(gst_caps_get_structure(caps, 0), "encoding-name");
    const std::string encoding = name ? name : "";
    gst_caps_unref(caps);

    const CodecChain* chain = chainFor(encoding);
    if (encoding == "TELEPHONE-EVENT") {
        GstElement* branch =
            gst::makeBin("rtpdtmfdepay name=dtmfdepay ! fakesink sync=false async=false");
        linkBranch(pipeline, pad, branch);
    } else if (chain && !ctx->audioLinked.exchange(true)) {
        GstElement* branch = gst::makeBin(chain->decoder);
        correctDecoderLatency(branch);
        linkBranch(pipeline, pad, branch, ctx->playback);
    } else {
        GstElement* sink = gst::makeElement("fakesink");
        g_object_set(sink, "sync", FALSE, "async", FALSE, nullptr);
        linkBranch(pipeline, pad, sink);
    }
}

// On a streaming thread: an element that cannot be made becomes an error on the bus, which
// ends the session with its reason.
void onPadAdded(GstElement* webrtc, GstPad* pad, gpointer data) {
    auto* ctx = static_cast<ReceiveContext*>(data);
    if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC)
        return;
    GstElement* pipeline = GST_ELEMENT(gst_object_get_parent(GST_OBJECT(webrtc)));
    if (!pipeline)
        return;
    try {
        linkStream(ctx, pipeline, pad);
    } catch (const std::exception& e) {
        GError* error =
            g_error_new_literal(GST_CORE_ERROR, GST_CORE_ERROR_MISSING_PLUGIN, e.what());
        gst_element_post_message(pipeline,
                                 gst_message_new_error(GST_OBJECT(pipeline), error, nullptr));
        g_error_free(error);
    }
    gst_object_unref(pipeline);
}

} // namespace

void WebRtcSession::buildPlayback(const AudioConstraints& constraints) {
    playoutId_ = constraints.playoutDevice;
    playback_ = gst_bin_new("playback");
    gst_object_ref_sink(playback_);
    GstElement* playConvert = gst::makeElement("audioconvert");
    GstElement* playResample = gst::makeElement("audioresample");
    speakerVolume_ = gst::makeElement("volume");
    sink_ = gst::makeElement("pulsesink");
    // Playout delay adds up as jitter buffer + processing deadline + device buffer. The jitter
    // buffer passes packets on as they arrive, so decoding needs only a small deadline; the
    // device buffer is written in 5 ms segments.
    g_object_set(sink_, "provide-clock", FALSE, "buffer-time",
                 gint64(settings_.playoutBuffer.count()), "latency-time", gint64(5000),
                 "processing-deadline", guint64(5 * GST_MSECOND), nullptr);
    const std::string playout = echoCancel_ ? echoCancel_->sink() : constraints.playoutDevice;
    if (!playout.empty())
        g_object_set(sink_, "device", playout.c_str(), nullptr);
    GstElement* decoded = tapFormat();
    gst_bin_add_many(GST_BIN(playback_), playConvert, playResample, decoded, speakerVolume_, sink_,
                     nullptr);
    gst_element_link_many(playConvert, playResample, decoded, speakerVolume_, nullptr);
    tapPlayback(decoded);
    GstElement* toSpeaker = speakerVolume_;
    if (echoProbe_) {
        // The engine's canceller is shown what goes to the speaker as late as possible.
        gst_bin_add(GST_BIN(playback_), echoProbe_);
        gst_element_link(speakerVolume_, echoProbe_);
        toSpeaker = std::exchange(echoProbe_, nullptr);
    }
    gst_element_link(toSpeaker, sink_);
    GstElement* playbackIn = playConvert;
    if (!settings_.recordPath.empty())
        playbackIn = addRecording(playConvert);
    GstPad* playIn = gst_element_get_static_pad(playbackIn, "sink");
    gst_element_add_pad(playback_, gst_ghost_pad_new("sink", playIn));
    gst_object_unref(playIn);

    auto* receive = new ReceiveContext{GST_ELEMENT(gst_object_ref(playback_))};
    g_signal_connect_data(
        webrtc_, "pad-added", G_CALLBACK(onPadAdded), receive,
        [](gpointer data, GClosure*) { delete static_cast<ReceiveContext*>(data); },
        GConnectFlags(0));
}

} // namespace zadi::media
