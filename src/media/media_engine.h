#pragma once
// Creates the media sessions of calls and holds what they share: network and latency settings,
// GStreamer set-up, and the DTLS certificate prepared ahead of the first call.

#include "audio_constraints.h"
#include "ice_servers.h"
#include "media_session.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zadi::platform {
class Clock;
}

namespace zadi::media {

struct MediaEngineSettings {
    // STUN and TURN servers of every call that brings none of its own.
    IceServers iceServers;
    // Addresses ICE gathers on; empty for every interface of the machine, loopback included.
    std::vector<std::string> localAddresses;
    // Jitter buffer depth: packets up to this late (plus the playout sink's 5 ms deadline)
    // still play on time; a later one counts as lost, and Opus rebuilds it from the redundancy
    // in the next packet or conceals it. With 20 ms Opus packets the delay from microphone to
    // speaker is about 26 ms of codec + 20 ms of the decoder holding a packet for its redundancy
    // + this + 5 ms + the playout buffer: 90-94 ms on loopback
    // (bench/media_call_bench). Links that jitter more need a deeper buffer.
    std::chrono::milliseconds jitterBuffer{25};
    // Playout device buffer: 20 ms had no more dropouts than 40 ms in the bench's tone runs.
    std::chrono::microseconds playoutBuffer{20000};
    // Capture fragment: audio waits up to this long before it reaches the encoder, and the
    // microphone wakes the program and the sound server once per fragment. Measured through the
    // PBX rig against baresip (Opus 20 ms, through ALSA's pulse plugin; program + sound server,
    // same canceller) and on loopback (bench/media_call_bench), 10 ms against 5 ms: 14 % less
    // CPU (7.7 against 8.9 % of a core per call side), mouth-to-ear 129 against 119 ms through
    // the rig (baresip: 281-286 ms), medians of 70-73 ms for both on loopback. 20 ms went past
    // 85 ms on loopback.
    std::chrono::microseconds captureFragment{10000};
    // Longest wait for candidate gathering before the description goes out with what it has.
    std::chrono::milliseconds gatheringTimeout{3000};
    // WAV file (PCM 16-bit, mono, 48 kHz) that receives the far end's decoded audio of every
    // session, taken before the local volume and mute; empty for no recording. The engine's
    // first session writes this path, later ones "<name>-2.wav", "<name>-3.wav", ... so that
    // calls never overwrite one another. A file that cannot be opened leaves the call
    // unrecorded. Playout is unaffected.
    std::string recordPath;
};

// A capture fragment chosen in milliseconds, 5 to 20 (see `captureFragment`); nothing for any
// other value.
std::optional<std::chrono::microseconds> captureFragmentOf(double milliseconds);

class MediaEngine {
public:
    MediaEngine(MediaEngineSettings settings, platform::Clock& clock);

    // One call's media with the devices and processing of `constraints`, or null (with the reason
    // in the debug log) when GStreamer or one of its plugins is missing. Capture ids "tone:<hz>"
    // send a sine tone instead of a device (diagnostics and tests).
    // `servers`, when not empty, stand in for the engine's own (an account's STUN and TURN).
    std::unique_ptr<MediaSession> createSession(const AudioConstraints& constraints,
                                                const IceServers& servers = {});

    const MediaEngineSettings& settings() const { return settings_; }

    // Initialises GStreamer once per process and starts making the DTLS certificate in the
    // background. Safe to call more than once.
    static void initialize();

private:
    MediaEngineSettings settings_;
    platform::Clock& clock_;
    unsigned recordings_ = 0;
};

} // namespace zadi::media
