/*
 * Builds a GStreamer bin that encodes audio to a WAV file, and ends it in order. A probe on the
 * file sink's input notes the first buffer and the end of stream in a shared Progress, which
 * finish() reads to decide whether to delete the file or wait for the drain.
 */
#include "recording_branch.h"

#include <cstdio>

namespace zadi::media {

namespace {

// Its own queue keeps file writes off the playout path; it holds at most two seconds of audio.
constexpr const char* branchDescription =
    "queue leaky=downstream max-size-buffers=0 max-size-bytes=0 max-size-time=2000000000 "
    "! audioconvert ! audioresample ! audio/x-raw,format=S16LE,rate=48000,channels=1 "
    "! wavenc ! filesink name=file sync=false async=false";

} // namespace

std::unique_ptr<RecordingBranch> RecordingBranch::create(const std::string& path) {
    // The file sink would only find out once audio flows, and fail the call: try the path now.
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return nullptr;
    std::fclose(file);
    GError* error = nullptr;
    // TRUE gives the bin a ghost pad for the queue's unlinked input; finish() later looks it up as
    // "sink".
    GstElement* bin = gst_parse_bin_from_description(branchDescription, TRUE, &error);
    if (!bin) {
        g_clear_error(&error);
        // The trial opening already created or emptied the file, so it is not left behind.
        std::remove(path.c_str());
        return nullptr;
    }
    return std::unique_ptr<RecordingBranch>(new RecordingBranch(bin, path));
}

// Takes a reference of its own, so the bin stays valid for finish() even if a pipeline drops it.
RecordingBranch::RecordingBranch(GstElement* bin, std::string path)
    : bin_(GST_ELEMENT(gst_object_ref_sink(bin)))
    , path_(std::move(path)) {
    GstElement* file = gst_bin_get_by_name(GST_BIN(bin_), "file");
    g_object_set(file, "location", path_.c_str(), nullptr);
    GstPad* fileIn = gst_element_get_static_pad(file, "sink");
    using Probe = GstPadProbeReturn (*)(GstPad*, GstPadProbeInfo*, gpointer);
    Probe watch = [](GstPad*, GstPadProbeInfo* info, gpointer data) {
        Progress& progress = **static_cast<std::shared_ptr<Progress>*>(data);
        std::lock_guard lock(progress.mutex);
        if (info->type & GST_PAD_PROBE_TYPE_BUFFER) {
            progress.started = true;
        } else if (GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info)) == GST_EVENT_EOS) {
            progress.done = true;
            progress.ended.notify_all();
        }
        return GST_PAD_PROBE_OK;
    };
    // The probe holds its own shared pointer, deleted with the probe, so a streaming thread can
    // still use Progress after this object is gone.
    gst_pad_add_probe(
        fileIn, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM),
        watch, new std::shared_ptr<Progress>(progress_),
        [](gpointer data) { delete static_cast<std::shared_ptr<Progress>*>(data); });
    gst_object_unref(fileIn);
    gst_object_unref(file);
}

RecordingBranch::~RecordingBranch() {
    gst_object_unref(bin_);
}

void RecordingBranch::finish(std::chrono::milliseconds limit) {
    {
        // The lock ends with this block, before the end of stream is sent, because the probe needs
        // the same mutex.
        std::lock_guard lock(progress_->mutex);
        if (!progress_->started) {
            std::remove(path_.c_str());
            return;
        }
    }
    GstPad* in = gst_element_get_static_pad(bin_, "sink");
    gst_pad_send_event(in, gst_event_new_eos());
    gst_object_unref(in);
    std::unique_lock lock(progress_->mutex);
    // The predicate covers an end of stream that arrived before the wait began; past `limit` the
    // call returns anyway.
    progress_->ended.wait_for(lock, limit, [this] { return progress_->done; });
}

} // namespace zadi::media
