#pragma once
// What the files of WebRtcSession share. Each file builds or drives one part of the session:
//   webrtc_session.cpp             assembly, local controls (direction, mute, volume), the bus,
//                                  ICE state, statistics, failure and close
//   webrtc_session_capture.cpp     capture path: source -> format -> mute -> send gate, and the
//                                  encoder linked once a codec is chosen
//   webrtc_session_playback.cpp    playback bin: far-end streams -> decoder -> volume -> speaker
//   webrtc_session_recording.cpp   recording branch split off the far end's audio
//   webrtc_session_mix.cpp         the call's audio offered to others, and others' mixed in
//   webrtc_session_devices.cpp     switching microphone and speaker during the call
//   webrtc_session_fingerprint.cpp the far end's DTLS certificate checked against its fingerprint
//   webrtc_session_engine.cpp      webrtcbin, its ICE agent and the one audio transceiver
//   webrtc_session_negotiation.cpp offers and answers, and the requests to the engine under them
//   webrtc_session_dtmf.cpp        DTMF digits to the queue (dtmf_queue.h) and back from the bus
//   webrtc_session_loss.cpp        the encoder's redundancy following the far end's reports

#include "gst/main_loop_mailbox.h"
#include "media_direction.h"
#include "webrtc_session.h"

#include <gst/gst.h>

#include <memory>

namespace zadi::media::session {

// Lets a GStreamer thread reach the session: work is posted through the mailbox and runs only
// while the session is open, so `session` is never touched after it closed.
struct Bridge {
    std::shared_ptr<gst::MainLoopMailbox> mailbox;
    WebRtcSession* session;

    template <typename Work> void post(Work work) {
        mailbox->post([s = session, work = std::move(work)] { work(*s); });
    }
};

// Destroy notifier for a Bridge handed to a signal.
void freeBridge(gpointer data, GClosure*);

// The shape of a GObject "notify::" handler.
using NotifyHandler = void (*)(GObject*, GParamSpec*, gpointer);

bool allowsSend(MediaDirection d);
bool allowsReceive(MediaDirection d);

} // namespace zadi::media::session
