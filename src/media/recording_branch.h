#pragma once
// The recording of a call: a branch of the playback that writes what the far end sends to a
// WAV file (PCM 16-bit, mono, 48 kHz) through GStreamer's wavenc and a file sink. The file is
// complete once finish() has run.

#include <gst/gst.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

namespace zadi::media {

class RecordingBranch {
public:
    // A branch writing to `path` (replacing what was there), or null when the path cannot be
    // written.
    static std::unique_ptr<RecordingBranch> create(const std::string& path);
    ~RecordingBranch();
    RecordingBranch(const RecordingBranch&) = delete;
    RecordingBranch& operator=(const RecordingBranch&) = delete;

    // The branch's bin, with one sink pad; the caller adds it to its pipeline and links it.
    GstElement* bin() const { return bin_; }

    // Ends the recording before the pipeline stops: the audio queued so far goes to the file and
    // wavenc completes the header. Waits at most `limit` for the branch to drain. A branch that
    // never received audio leaves no file. Main thread; once.
    void finish(std::chrono::milliseconds limit);

private:
    RecordingBranch(GstElement* bin, std::string path);

    GstElement* bin_;
    std::string path_;
    // Shared with the streaming threads' pad probes.
    struct Progress {
        std::mutex mutex;
        std::condition_variable ended;
        bool started = false;
        bool done = false;
    };
    std::shared_ptr<Progress> progress_ = std::make_shared<Progress>();
};

} // namespace zadi::media
