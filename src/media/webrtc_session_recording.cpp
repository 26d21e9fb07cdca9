// The recording branch: the far end's audio split off before the playback volume.

#include "webrtc_session_private.h"

#include "gst/element.h"

#include "platform/debug_log.h"
#include "recording_branch.h"

namespace zadi::media {

using namespace session;

GstElement* WebRtcSession::addRecording(GstElement* playbackIn) {
    recording_ = RecordingBranch::create(settings_.recordPath);
    if (!recording_) {
        platform::debugLog(QStringLiteral("Call recording off: cannot write %1")
                               .arg(QString::fromStdString(settings_.recordPath)));
        return playbackIn;
    }
    // The far end's audio splits before the playback volume: the recording keeps what was sent
    // whatever the local volume or mute.
    GstElement* split = gst::makeElement("tee");
    gst_bin_add_many(GST_BIN(playback_), split, recording_->bin(), nullptr);
    gst_element_link(split, playbackIn);
    gst_element_link(split, recording_->bin());
    return split;
}

} // namespace zadi::media
