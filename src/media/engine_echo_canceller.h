#pragma once
// The call pipeline's own echo canceller, for when the sound server refuses its own: a processor
// on the microphone's path and a probe on the speaker's path that shows it what is played.
// Weaker than the server's (it sees playback only as the pipeline hands it over), better than
// none.

#include <gst/gst.h>

#include <optional>
#include <string>

namespace zadi::media {

struct EngineEchoCanceller {
    GstElement* processor; // goes on the capture path, in 48 kHz 16-bit mono
    GstElement* probe;     // goes on the playback path, just before the speaker
};

// Both elements (floating references), the probe named `probeName`, which must be unique in the
// process; nothing when the engine has no canceller (its plugin is not installed).
std::optional<EngineEchoCanceller>
makeEngineEchoCanceller(const std::string& probeName, bool noiseSuppression, bool autoGainControl);

} // namespace zadi::media
