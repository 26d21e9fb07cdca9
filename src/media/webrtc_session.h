#pragma once
// A call's media on GStreamer's webrtcbin: capture -> mute -> send gate -> encoder (+ RFC 4733
// events) -> webrtcbin -> decoder (-> recording) -> playback volume -> playout. Descriptions go out
// complete (no trickle), the far end's DTLS certificate is checked against its fingerprint, and
// hold gates media locally because the engine cannot renegotiate a direction.

#include "audio_constraints.h"
#include "dtmf_queue.h"
#include "echo_canceller_state.h"
#include "engine_requests.h"
#include "loss_protection.h"
#include "media_engine.h"
#include "media_session.h"
#include "platform/clock.h"
#include "sdp_text.h"

#include <gst/gst.h>

#include <coroutine>
#include <memory>
#include <optional>

namespace zadi::gst {
class MainLoopMailbox;
}

namespace zadi::media {

class DtmfInjector;
class EchoCancelRoute;
class RecordingBranch;

class WebRtcSession final : public MediaSession {
public:
    WebRtcSession(const AudioConstraints& constraints, const MediaEngineSettings& settings,
                  platform::Clock& clock);
    ~WebRtcSession() override;

    QCoro::Task<SdpResult> createOffer() override;
    QCoro::Task<SdpResult> createAnswer(std::string remoteOffer) override;
    QCoro::Task<SdpResult> applyAnswer(std::string remoteAnswer) override;
    void setDirection(MediaDirection direction) override;
    MediaDirection direction() const override { return localDirection_; }
    void setMuted(bool muted) override;
    void setVolume(double volume) override;
    bool selectCaptureDevice(const std::string& id) override;
    bool selectPlayoutDevice(const std::string& id) override;
    bool setSpeakerphone(bool) override { return true; }
    bool sendDtmf(char tone, std::chrono::milliseconds duration) override;
    QCoro::Task<std::vector<StatsReport>> statistics() override;
    std::shared_ptr<AudioTap> farAudio() override;
    std::shared_ptr<AudioTap> sentAudio() override;
    bool setSendMix(const std::vector<std::shared_ptr<AudioTap>>& sources) override;
    void close() override;

    // Other calls' audio mixed into what this side sends; shared with the capture thread.
    struct SendMix;

    // Shared with the coroutines waiting on the engine; completed on the main loop.
    struct Pending {
        bool done = false;
        std::shared_ptr<GstStructure> reply;
        std::coroutine_handle<> waiter;
        void finish(std::shared_ptr<GstStructure> value);
    };

    // A packet of the far end reached the jitter buffer at `arrival`
    // (webrtc_session_adaptation.cpp; posted to the main loop from a streaming thread).
    void onPacketArrived(std::chrono::nanoseconds arrival, std::uint32_t rtpTime, int payloadType,
                         int clockRate);

private:
    // One file each part; webrtc_session_private.h lists them.
    // webrtc_session.cpp
    // Drops the references the session holds on the engine's objects.
    void release();
    void watchBus();
    void onBusMessage(GstMessage* message);
    void onIceState();
    void applyGates();
    void fail(const std::string& reason);

    // webrtc_session_capture.cpp
    void buildCapture(const AudioConstraints& constraints);
    // Stops renegotiation requests from the send side at the gate: the capture format is fixed.
    void keepReconfigureBelowGate();
    // The sound server's canceller, or the engine's own when the server refuses; returns the
    // engine's processor for the capture path, if that is the one.
    GstElement* chooseEchoCanceller(const AudioConstraints& constraints);
    // Links the encoder of `codec` behind the send gate; the reason when it cannot, else "".
    std::string attachEncoder(const sdp::Codec& codec, const std::optional<sdp::Codec>& events);

    // webrtc_session_playback.cpp
    void buildPlayback(const AudioConstraints& constraints);

    // webrtc_session_recording.cpp
    // Puts a recording branch in front of `playbackIn`; returns the playback bin's new input.
    GstElement* addRecording(GstElement* playbackIn);

    // webrtc_session_mix.cpp
    // The format every tapped stream has (48 kHz mono 16-bit).
    static GstElement* tapFormat();
    // Offers what leaves `afterMute` as sentAudio and mixes setSendMix's sources into it.
    void tapCapture(GstElement* afterMute);
    // Offers what leaves `decoded` (in tapFormat) as farAudio.
    void tapPlayback(GstElement* decoded);

    // webrtc_session_devices.cpp
    void rerouteDevices();

    // webrtc_session_fingerprint.cpp
    void watchDtls();
    void onDtlsState();

    // webrtc_session_engine.cpp
    void buildEngine();

    // webrtc_session_negotiation.cpp
    QCoro::Task<std::shared_ptr<Pending>> request(const char* signal, gpointer argument);
    QCoro::Task<SdpResult> finishLocal(int type, std::string sdp);
    QCoro::Task<std::string> setRemote(const std::string& sdp, int type);
    std::shared_ptr<Pending> pending();
    void finishAllPending();

    // webrtc_session_dtmf.cpp
    void onDtmfEvent(const GstStructure* event);

    // webrtc_session_loss.cpp
    void followLinkLoss();
    void followReportedLoss(const std::vector<StatsReport>& reports);

    platform::Clock& clock_;
    MediaEngineSettings settings_;
    std::shared_ptr<gst::MainLoopMailbox> mailbox_;
    GstElement* pipeline_ = nullptr;
    GstElement* webrtc_ = nullptr;
    GstElement* source_ = nullptr;
    GstElement* micVolume_ = nullptr;
    GstElement* gate_ = nullptr;
    GstPad* webrtcSink_ = nullptr;
    std::shared_ptr<DtmfInjector> dtmf_;
    DtmfQueue tones_;
    bool noiseSuppression_;
    bool autoGainControl_;
    std::unique_ptr<EchoCancelRoute> echoCancel_;
    EchoCanceller echoCanceller_ = EchoCanceller::Off;
    GstElement* echoProbe_ = nullptr; // the engine canceller's probe, until playback takes it
    std::unique_ptr<RecordingBranch> recording_;
    std::shared_ptr<AudioTap> farTap_ = std::make_shared<AudioTap>();
    std::shared_ptr<AudioTap> sentTap_ = std::make_shared<AudioTap>();
    std::shared_ptr<SendMix> sendMix_;
    std::string captureId_;
    std::string playoutId_;
    GstElement* playback_ = nullptr; // bin added when the far end's audio arrives
    GstElement* speakerVolume_ = nullptr;
    GstElement* sink_ = nullptr;
    GObject* transceiver_ = nullptr;
    GObject* dtlsTransport_ = nullptr;
    std::vector<std::vector<std::string>> candidates_;
    std::vector<std::weak_ptr<Pending>> waiting_;
    std::shared_ptr<EngineRequests> requests_ = std::make_shared<EngineRequests>();
    std::shared_ptr<Pending> gathering_;
    platform::TimerHandle gatheringTimer_;
    std::string sessionId_;
    std::uint64_t version_ = 0;
    std::string localSdp_;
    std::string remoteSdp_;
    GstElement* opusEncoder_ = nullptr;
    LossProtection lossProtection_;
    platform::TimerHandle lossTimer_;
    bool encoderAttached_ = false;
    bool negotiated_ = false;
    bool iceConnected_ = false;
    bool verified_ = false;
    bool closed_ = false;
    bool muted_ = false;
    double volume_ = 1.0;
    MediaDirection localDirection_ = MediaDirection::SendRecv;
    MediaDirection remoteAllows_ = MediaDirection::SendRecv;
};

} // namespace zadi::media
