/*
 * Records both directions of a call into one Ogg Opus file. start() creates the file, builds a
 * GStreamer pipeline and listens to the sent audio; each sent block is copied, mixed with buffered
 * far-end audio, stamped and pushed into the pipeline on the capture thread. finish() first stops
 * that flow, then sends end-of-stream and waits a limited time for the file to be written out. The
 * destructor calls finish() itself, so an earlier call is optional.
 */
#include "call_recorder.h"

#include "gst/element.h"
#include "media_session.h"
#include "platform/debug_log.h"

#include <gst/app/gstappsrc.h>

#include <atomic>
#include <cstdio>
#include <vector>

namespace zadi::media {

namespace {

// The far end's audio may run this far ahead of ours before its oldest part is dropped.
constexpr auto kFarDepth = std::chrono::milliseconds(200);
// 2 * 48000 * 2 = 192000 bytes, which is two seconds of mono 16-bit audio.
constexpr guint64 kQueueBytes = 2 * kTapRate * sizeof(std::int16_t);
// How long finishing waits for the encoder to write what is queued.
constexpr auto kDrainLimit = std::chrono::seconds(2);

} // namespace

// What the capture thread pushes into: the recorder's source and how much it has written.
struct CallRecorder::Feed {
    // A reference of its own, dropped in the destructor. The recorder and the capture reader share
    // the Feed, so the source lives until both have let go.
    GstElement* source;
    std::uint64_t samples = 0;
    std::atomic<bool> started{false};
    ~Feed() { gst_object_unref(source); }
};

std::unique_ptr<CallRecorder> CallRecorder::start(MediaSession& session, const std::string& path,
                                                  std::string& error) {
    auto sent = session.sentAudio();
    auto far = session.farAudio();
    if (!sent || !far) {
        error = "the call offers no audio to record";
        return nullptr;
    }
    // Created here, and only when nothing is there yet: a recording never replaces a file.
    std::FILE* file = std::fopen(path.c_str(), "wbx");
    if (!file) {
        error = "cannot create " + path;
        return nullptr;
    }
    // Only the exclusive creation was wanted; filesink opens the path again by name. From here on,
    // each failure exit removes the file.
    std::fclose(file);
    GstElement* pipeline = gst_pipeline_new("recording");
    GstElement* source = nullptr;
    try {
        source = gst::makeElement("appsrc");
        GstElement* convert = gst::makeElement("audioconvert");
        GstElement* encoder = gst::makeElement("opusenc");
        GstElement* mux = gst::makeElement("oggmux");
        GstElement* sink = gst::makeElement("filesink");
        gst_bin_add_many(GST_BIN(pipeline), source, convert, encoder, mux, sink, nullptr);
        gst_element_link_many(source, convert, encoder, mux, sink, nullptr);
        // Without sync the sink writes as data comes instead of pacing it by the clock; without
        // async the state change does not wait for a first buffer, which arrives only once the
        // capture thread pushes.
        g_object_set(sink, "location", path.c_str(), "sync", FALSE, "async", FALSE, nullptr);
    } catch (const gst::MissingPlugin& e) {
        gst_object_unref(pipeline);
        std::remove(path.c_str());
        error = e.what();
        return nullptr;
    }
    GstCaps* caps =
        gst_caps_from_string("audio/x-raw,format=S16LE,rate=48000,channels=1,layout=interleaved");
    // Pushing must not hold up the capture thread, so a full queue does not block; with the leaky
    // type set below it drops its oldest buffers instead.
    g_object_set(source, "caps", caps, "format", GST_FORMAT_TIME, "block", FALSE, "max-bytes",
                 kQueueBytes, nullptr);
    gst_caps_unref(caps);
    gst_app_src_set_leaky_type(GST_APP_SRC(source), GST_APP_LEAKY_TYPE_DOWNSTREAM);
    // This reference is for the Feed. Until the recorder exists no Feed owns it, so the failure
    // branch below has to drop it by hand.
    gst_object_ref(source);
    if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(source);
        gst_object_unref(pipeline);
        std::remove(path.c_str());
        error = "cannot write " + path;
        return nullptr;
    }
    std::unique_ptr<CallRecorder> recorder(new CallRecorder(pipeline, source, path));
    recorder->far_ = far->buffer(kFarDepth);
    // Paced by what this side sends, which flows whether the call is held or muted.
    recorder->listening_ = sent->listen([feed = recorder->feed_, farAudio = recorder->far_](
                                            std::span<const std::int16_t> samples) {
        GstBuffer* buffer = gst_buffer_new_allocate(nullptr, samples.size_bytes(), nullptr);
        GstMapInfo map;
        gst_buffer_map(buffer, &map, GST_MAP_WRITE);
        std::span<std::int16_t> out(reinterpret_cast<std::int16_t*>(map.data), samples.size());
        std::copy(samples.begin(), samples.end(), out.begin());
        // If the far end has fewer samples ready, the rest of the block carries only our side.
        farAudio->mixInto(out);
        gst_buffer_unmap(buffer, &map);
        // Time is counted in samples, not read from a clock: after 48000 samples the stamp is one
        // second, and a block of 480 lasts 10 ms.
        GST_BUFFER_PTS(buffer) = gst_util_uint64_scale(feed->samples, GST_SECOND, kTapRate);
        GST_BUFFER_DURATION(buffer) = gst_util_uint64_scale(samples.size(), GST_SECOND, kTapRate);
        feed->samples += samples.size();
        feed->started = true;
        // The push takes over the buffer, so it is not unreferenced here.
        gst_app_src_push_buffer(GST_APP_SRC(feed->source), buffer);
    });
    return recorder;
}

CallRecorder::CallRecorder(GstElement* pipeline, GstElement* source, std::string path)
    : pipeline_(pipeline)
    , path_(std::move(path))
    , feed_(std::make_shared<Feed>()) {
    feed_->source = source;
}

CallRecorder::~CallRecorder() {
    finish();
    gst_object_unref(pipeline_);
}

bool CallRecorder::finish() {
    // Later calls, including the destructor's, return the first call's result without touching the
    // pipeline again.
    if (std::exchange(finished_, true))
        return complete_;
    // Once the handle is gone the capture thread has pushed its last block.
    listening_.reset();
    far_.reset();
    if (feed_->started) {
        gst_app_src_end_of_stream(GST_APP_SRC(feed_->source));
        GstBus* bus = gst_element_get_bus(pipeline_);
        // Blocks the caller until end-of-stream or an error, at most kDrainLimit. A timeout gives
        // a null message, which counts as not complete.
        GstMessage* message = gst_bus_timed_pop_filtered(
            bus, std::chrono::duration_cast<std::chrono::nanoseconds>(kDrainLimit).count(),
            GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
        complete_ = message && GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS;
        if (message)
            gst_message_unref(message);
        gst_object_unref(bus);
    }
    // Stopping the pipeline closes the file before it may be removed. It is removed only if no
    // block was ever pushed; an incomplete recording is kept and logged.
    gst_element_set_state(pipeline_, GST_STATE_NULL);
    if (!feed_->started)
        std::remove(path_.c_str());
    else if (!complete_)
        platform::debugLog(
            QStringLiteral("Recording %1 did not complete").arg(QString::fromStdString(path_)));
    return complete_;
}

} // namespace zadi::media
