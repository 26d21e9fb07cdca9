#pragma once
// The media of one call as a signalling layer sees it: complete SDP offers and answers, hold
// direction, mute, playback volume, device selection, DTMF and statistics. A WebRTC engine
// implements it; signalling code and its tests depend only on this interface.

#include "audio_tap.h"
#include "media_direction.h"
#include "stats_report.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace zadi::media {

// The outcome of an SDP step: the local description, or why it failed.
struct SdpResult {
    std::string sdp;
    std::string error;
    bool ok() const { return error.empty(); }
};

class MediaSession : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~MediaSession() override = default;

    // A complete offer (all candidates gathered). A second call on a negotiated session returns
    // the current description again with its version raised (a re-offer).
    virtual QCoro::Task<SdpResult> createOffer() = 0;
    // A complete answer to `remoteOffer`. On a negotiated session a re-offer of the same
    // transport is answered from the current description, mirroring its direction.
    virtual QCoro::Task<SdpResult> createAnswer(std::string remoteOffer) = 0;
    // Applies the far end's answer to our offer; an empty error means media can start.
    virtual QCoro::Task<SdpResult> applyAnswer(std::string remoteAnswer) = 0;

    // Gates media locally: what this side sends and plays. The connection stays up.
    virtual void setDirection(MediaDirection direction) = 0;
    virtual MediaDirection direction() const = 0;
    // Muted: the far end hears silence.
    virtual void setMuted(bool muted) = 0;
    // Playback volume of the far end's audio, clamped to 0.0 ... 1.0.
    virtual void setVolume(double volume) = 0;
    // Switches the capture or playout device of the running call; false for an unknown id.
    virtual bool selectCaptureDevice(const std::string& id) = 0;
    virtual bool selectPlayoutDevice(const std::string& id) = 0;
    // Loudspeaker routing exists on phones only; accepted and ignored on the desktop.
    virtual bool setSpeakerphone(bool on) = 0;
    // Sends one RFC 4733 event ('0'-'9', '*', '#', 'A'-'D'); false for any other character.
    // Tones queue behind one another, and behind the media's connection when it is not up yet.
    virtual bool sendDtmf(char tone, std::chrono::milliseconds duration) = 0;
    // The call's audio for others to use (a conference, a recording), 48 kHz mono 16-bit: what
    // the far end sends, decoded, before the local volume; and what this side sends, after mute
    // (with what setSendMix adds) and before hold. Null when the engine offers none.
    virtual std::shared_ptr<AudioTap> farAudio() { return {}; }
    virtual std::shared_ptr<AudioTap> sentAudio() { return {}; }
    // Mixes `sources` into what this side sends, after mute: a local conference, where the far
    // end hears the user and the other call's far end. Empty for none; false when the engine
    // cannot mix.
    virtual bool setSendMix(const std::vector<std::shared_ptr<AudioTap>>& sources) {
        return sources.empty();
    }
    // Statistics of the connection as W3C-style reports.
    virtual QCoro::Task<std::vector<StatsReport>> statistics() = 0;
    // Stops media and releases the devices at once. Idempotent.
    virtual void close() = 0;

Q_SIGNALS:
    // ICE and DTLS are up and the far end's certificate matches its fingerprint.
    void connected();
    // The session ended on its own (ICE failure, certificate mismatch, device error).
    void failed(const QString& reason);
    // An RFC 4733 event arrived from the far end.
    void dtmfReceived(char tone);
};

} // namespace zadi::media
