/*
 * Runs one call as a GStreamer pipeline: the constructor builds capture, engine and playback and
 * starts them, bus errors and ICE failure end the call through fail(), and close() takes it down.
 * The setters for direction, mute and volume store their value and leave applyGates() to derive
 * the element properties from the combined state. closed_ is a one-way latch that handlers, gates
 * and statistics check before touching the pipeline.
 */
#include "webrtc_session_private.h"

#include "dtmf_injector.h"
#include "echo_cancel_route.h"
#include "engine_requests.h"
#include "gst/bus_forward.h"
#include "gst/element.h"
#include "platform/debug_log.h"
#include "recording_branch.h"
#include "stats_translation.h"

#include <QRandomGenerator>

#include <gst/webrtc/webrtc.h>

#include <algorithm>

namespace zadi::media {

namespace session {

// Has the signature of a GClosureNotify, so GLib can free a signal handler's Bridge together with
// its closure.
void freeBridge(gpointer data, GClosure*) {
    delete static_cast<Bridge*>(data);
}

bool allowsSend(MediaDirection d) {
    return d == MediaDirection::SendRecv || d == MediaDirection::SendOnly;
}

bool allowsReceive(MediaDirection d) {
    return d == MediaDirection::SendRecv || d == MediaDirection::RecvOnly;
}

} // namespace session

using namespace session;

WebRtcSession::WebRtcSession(const AudioConstraints& constraints,
                             const MediaEngineSettings& settings, platform::Clock& clock)
    : clock_(clock)
    , settings_(settings)
    , mailbox_(gst::MainLoopMailbox::create())
    , dtmf_(std::make_shared<DtmfInjector>())
    , tones_(
          clock, [this](int event) { dtmf_->start(event); }, [this] { dtmf_->stop(); })
    , noiseSuppression_(constraints.noiseSuppression)
    , autoGainControl_(constraints.autoGainControl)
    , sessionId_(std::to_string(QRandomGenerator::system()->generate64() >> 2)) {
    MediaEngine::initialize();
    pipeline_ = gst_pipeline_new(nullptr);
    // With the system clock the Pulse elements can change device while playing.
    GstClock* systemClock = gst_system_clock_obtain();
    gst_pipeline_use_clock(GST_PIPELINE(pipeline_), systemClock);
    gst_object_unref(systemClock);

    try {
        buildCapture(constraints);
        buildEngine();
        buildPlayback(constraints);
    } catch (const gst::MissingPlugin&) {
        // The destructor does not run for a constructor that throws, so the references taken so
        // far are dropped here; release() skips the optional ones still null.
        release();
        throw;
    }
    watchBus();

    // Posted rather than called, because nobody can be connected to failed() while the constructor
    // is still running.
    if (gst_element_set_state(pipeline_, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
        mailbox_->post([this] { fail("audio devices could not start"); });
}

WebRtcSession::~WebRtcSession() {
    close();
    gst::stopForwarding(pipeline_);
    release();
}

void WebRtcSession::release() {
    if (opusEncoder_)
        gst_object_unref(opusEncoder_);
    if (dtlsTransport_)
        g_object_unref(dtlsTransport_);
    if (transceiver_)
        g_object_unref(transceiver_);
    if (webrtcSink_)
        gst_object_unref(webrtcSink_);
    if (playback_)
        gst_object_unref(playback_);
    gst_object_unref(pipeline_);
}

void WebRtcSession::watchBus() {
    // Errors end the session; element messages carry the far end's DTMF events.
    gst::forwardBus(
        pipeline_, mailbox_, [this](GstMessage* message) { onBusMessage(message); },
        [](GstMessage* message) {
            const auto type = GST_MESSAGE_TYPE(message);
            return type == GST_MESSAGE_ERROR || type == GST_MESSAGE_ELEMENT;
        });
}

void WebRtcSession::onBusMessage(GstMessage* message) {
    if (closed_)
        return;
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
        GError* error = nullptr;
        gst_message_parse_error(message, &error, nullptr);
        const std::string text = error ? error->message : "unknown";
        if (error)
            g_error_free(error);
        return fail("media error: " + text);
    }
    const GstStructure* s = gst_message_get_structure(message);
    if (s && gst_structure_has_name(s, "dtmf-event"))
        onDtmfEvent(s);
}

void WebRtcSession::onIceState() {
    if (closed_)
        return;
    GstWebRTCICEConnectionState state;
    g_object_get(webrtc_, "ice-connection-state", &state, nullptr);
    // Any other state clears the flag, but only FAILED ends the call: a connection that is merely
    // disconnected may recover.
    iceConnected_ = state == GST_WEBRTC_ICE_CONNECTION_STATE_CONNECTED ||
                    state == GST_WEBRTC_ICE_CONNECTION_STATE_COMPLETED;
    if (state == GST_WEBRTC_ICE_CONNECTION_STATE_FAILED)
        fail("ICE failed: no working path to the far end");
}

// Sending needs a finished negotiation and the consent of both sides; playing needs only the
// consent. With a local SendRecv and a remote limit of RecvOnly, the gate is open and the speaker
// muted. The microphone's mute is separate from the gate, so a muted call goes on sending, but
// silence.
void WebRtcSession::applyGates() {
    if (closed_)
        return;
    const bool send = negotiated_ && allowsSend(localDirection_) && allowsSend(remoteAllows_);
    const bool play = allowsReceive(localDirection_) && allowsReceive(remoteAllows_);
    g_object_set(gate_, "drop", !send, nullptr);
    g_object_set(speakerVolume_, "volume", volume_, "mute", !play, nullptr);
    g_object_set(micVolume_, "mute", muted_, nullptr);
}

void WebRtcSession::setDirection(MediaDirection direction) {
    localDirection_ = direction;
    applyGates();
}

void WebRtcSession::setMuted(bool muted) {
    muted_ = muted;
    applyGates();
}

void WebRtcSession::setVolume(double volume) {
    volume_ = std::clamp(volume, 0.0, 1.0);
    applyGates();
}

QCoro::Task<std::vector<StatsReport>> WebRtcSession::statistics() {
    if (closed_)
        co_return std::vector<StatsReport>{};
    auto p = co_await request("get-stats", nullptr);
    // The call may have closed while the request was pending, so the latch is checked again after
    // the wait.
    if (closed_ || !p->reply)
        co_return std::vector<StatsReport>{};
    std::vector<StatsReport> reports = translateStats(p->reply.get(), iceConnected_);
    reports.push_back(echoCancellerReport(echoCanceller_));
    co_return reports;
}

void WebRtcSession::fail(const std::string& reason) {
    if (closed_)
        return;
    // Closing first means that slots of failed() find the session already closed, and that a
    // second error is not reported.
    close();
    Q_EMIT failed(QString::fromStdString(reason));
}

void WebRtcSession::close() {
    if (closed_)
        return;
    // Set before the teardown, so that a nested close() or fail() returns at once.
    closed_ = true;
    mailbox_->close();
    gatheringTimer_.cancel();
    lossTimer_.cancel();
    tones_.clear();
    setSendMix({});
    // Has to precede the NULL state, since queued audio reaches the file only while the pipeline
    // runs. This wait and the next can together hold the caller for about five seconds.
    if (recording_)
        recording_->finish(std::chrono::seconds(2));
    // A description the engine is applying (the far end hung up as it answered) ends first:
    // milliseconds, a second or two on a machine under heavy load.
    if (!requests_->waitIdle(std::chrono::seconds(3)))
        platform::debugLog(QStringLiteral("Media: the engine is still busy as the call closes"));
    // Reaching NULL stops the streaming threads, so the echo route is dropped after the audio has
    // ended.
    gst_element_set_state(pipeline_, GST_STATE_NULL);
    echoCancel_.reset();
    finishAllPending();
}

} // namespace zadi::media
