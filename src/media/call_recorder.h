#pragma once
// A recording of a call, started and stopped while it goes on: both directions (what this side
// sends and what the far end sends) mixed into one Ogg Opus file, mono, 48 kHz. The call's audio
// threads only copy blocks; encoding and writing run in the recorder's own pipeline behind a
// two-second queue that drops audio rather than hold the call up when the disk is slow.

#include "audio_tap.h"
#include "recording.h"

#include <gst/gst.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace zadi::media {

class MediaSession;

class CallRecorder final : public Recording {
public:
    // Records `session` into a new file at `path`; an existing file is never replaced. Null, with
    // the reason in `error`, when the file cannot be created or the session offers no audio.
    static std::unique_ptr<CallRecorder> start(MediaSession& session, const std::string& path,
                                               std::string& error);
    // Finishes the file (see finish) if that has not happened.
    ~CallRecorder() override;
    CallRecorder(const CallRecorder&) = delete;
    CallRecorder& operator=(const CallRecorder&) = delete;

    // Stops taking audio and completes the file, waiting at most two seconds for the encoder to
    // drain. True when the file is complete; a recording that never got audio leaves no file
    // (and is false). Main thread; the first call decides.
    bool finish() override;
    const std::string& path() const { return path_; }

private:
    struct Feed;
    CallRecorder(GstElement* pipeline, GstElement* source, std::string path);

    GstElement* pipeline_;
    std::string path_;
    std::shared_ptr<Feed> feed_;
    std::shared_ptr<void> listening_;
    std::shared_ptr<AudioBuffer> far_;
    bool finished_ = false;
    bool complete_ = false;
};

} // namespace zadi::media
