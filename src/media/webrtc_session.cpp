#include "webrtc_session.h"

#include "codec_chain.h"
#include "device_lookup.h"
#include "dtls_fingerprint.h"
#include "dtmf_injector.h"
#include "echo_cancel_route.h"
#include "local_addresses.h"
#include "main_loop_mailbox.h"
#include "platform/debug_log.h"
#include "recording_branch.h"
#include "stats_translation.h"

#include <QRandomGenerator>

#include <gst/sdp/sdp.h>
#include <gst/webrtc/webrtc.h>

#include <algorithm>
#include <atomic>

namespace zadi::media {

namespace {

using MailboxRef = std::shared_ptr<MainLoopMailbox>;

// Lets a GStreamer thread reach the session: work is posted through the mailbox and runs only
// while the session is open, so `session` is never touched after it closed.
struct Bridge {
    MailboxRef mailbox;
    WebRtcSession* session;

    template <typename Work> void post(Work work) {
        mailbox->post([s = session, work = std::move(work)] { work(*s); });
    }
};

void freeBridge(gpointer data, GClosure*) {
    delete static_cast<Bridge*>(data);
}
void freeBridgePlain(gpointer data) {
    delete static_cast<Bridge*>(data);
}

bool allowsSend(MediaDirection d) {
    return d == MediaDirection::SendRecv || d == MediaDirection::SendOnly;
}

bool allowsReceive(MediaDirection d) {
    return d == MediaDirection::SendRecv || d == MediaDirection::RecvOnly;
}

MediaDirection combine(bool send, bool receive) {
    if (send && receive)
        return MediaDirection::SendRecv;
    if (send)
        return MediaDirection::SendOnly;
    return receive ? MediaDirection::RecvOnly : MediaDirection::Inactive;
}

int dtmfEventNumber(char tone) {
    if (tone >= '0' && tone <= '9')
        return tone - '0';
    if (tone == '*')
        return 10;
    if (tone == '#')
        return 11;
    if (tone >= 'A' && tone <= 'D')
        return 12 + (tone - 'A');
    if (tone >= 'a' && tone <= 'd')
        return 12 + (tone - 'a');
    return -1;
}

char dtmfTone(int number) {
    static constexpr char tones[] = "0123456789*#ABCD";
    return number >= 0 && number < 16 ? tones[number] : '\0';
}

std::string replyError(const GstStructure* reply) {
    if (!reply)
        return "session closed";
    if (!gst_structure_has_field(reply, "error"))
        return {};
    GError* error = nullptr;
    gst_structure_get(reply, "error", G_TYPE_ERROR, &error, nullptr);
    std::string text = error ? error->message : "engine error";
    if (error)
        g_error_free(error);
    return text;
}

std::string descriptionText(const GstWebRTCSessionDescription* description) {
    if (!description || !description->sdp)
        return {};
    gchar* text = gst_sdp_message_as_text(description->sdp);
    std::string out = text ? text : "";
    g_free(text);
    return out;
}

GstWebRTCSessionDescription* makeDescription(int type, const std::string& text) {
    GstSDPMessage* message = nullptr;
    if (gst_sdp_message_new_from_text(text.c_str(), &message) != GST_SDP_OK)
        return nullptr;
    return gst_webrtc_session_description_new(static_cast<GstWebRTCSDPType>(type), message);
}

GstElement* make(const char* factory) {
    GstElement* element = gst_element_factory_make(factory, nullptr);
    if (!element)
        g_error("missing GStreamer element %s", factory);
    return element;
}

std::string replaced(std::string text, const std::string& what, const std::string& with) {
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
    return text;
}

// What the receive side needs on a streaming thread: it never touches the session itself.
struct ReceiveContext {
    GstElement* pipeline;
    GstElement* playback;
    std::atomic<bool> audioLinked{false};
    ~ReceiveContext() {
        gst_object_unref(pipeline);
        gst_object_unref(playback);
    }
};

void linkBranch(GstElement* pipeline, GstPad* pad, GstElement* branch, GstElement* tail = nullptr) {
    gst_bin_add(GST_BIN(pipeline), branch);
    if (tail) {
        gst_bin_add(GST_BIN(pipeline), tail);
        gst_element_link(branch, tail);
        gst_element_sync_state_with_parent(tail);
    }
    GstPad* sink = gst_element_get_static_pad(branch, "sink");
    gst_pad_link(pad, sink);
    gst_object_unref(sink);
    gst_element_sync_state_with_parent(branch);
}

// Far-end streams appear as webrtcbin source pads: audio goes to playback, telephone-event to
// a depayloader that announces each event on the bus.
void onPadAdded(GstElement*, GstPad* pad, gpointer data) {
    auto* ctx = static_cast<ReceiveContext*>(data);
    if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC)
        return;
    GstCaps* caps = gst_pad_get_current_caps(pad);
    if (!caps)
        caps = gst_pad_query_caps(pad, nullptr);
    const gchar* name = gst_structure_get_string(gst_caps_get_structure(caps, 0), "encoding-name");
    const std::string encoding = name ? name : "";
    gst_caps_unref(caps);

    const CodecChain* chain = chainFor(encoding);
    if (encoding == "TELEPHONE-EVENT") {
        GstElement* branch = gst_parse_bin_from_description(
            "rtpdtmfdepay name=dtmfdepay ! fakesink sync=false async=false", TRUE, nullptr);
        linkBranch(ctx->pipeline, pad, branch);
    } else if (chain && !ctx->audioLinked.exchange(true)) {
        GstElement* branch = gst_parse_bin_from_description(chain->decoder.c_str(), TRUE, nullptr);
        linkBranch(ctx->pipeline, pad, branch, ctx->playback);
    } else {
        GstElement* sink = make("fakesink");
        g_object_set(sink, "sync", FALSE, "async", FALSE, nullptr);
        linkBranch(ctx->pipeline, pad, sink);
    }
}

// Answers webrtcbin's caps query with the codec preferences: until negotiation picks a codec
// no encoder is linked, and every offer must still list all audio codecs.
GstPadProbeReturn answerCapsQuery(GstPad*, GstPadProbeInfo* info, gpointer data) {
    auto* transceiver = static_cast<GObject*>(data);
    GstQuery* query = GST_PAD_PROBE_INFO_QUERY(info);
    if (GST_QUERY_TYPE(query) != GST_QUERY_CAPS)
        return GST_PAD_PROBE_OK;
    GstCaps* preferences = nullptr;
    g_object_get(transceiver, "codec-preferences", &preferences, nullptr);
    if (!preferences)
        return GST_PAD_PROBE_OK;
    gst_query_set_caps_result(query, preferences);
    gst_caps_unref(preferences);
    return GST_PAD_PROBE_HANDLED;
}

} // namespace

void WebRtcSession::Pending::finish(std::shared_ptr<GstStructure> value) {
    if (done)
        return;
    done = true;
    reply = std::move(value);
    if (auto w = std::exchange(waiter, {}))
        w.resume();
}

namespace {

// Holds a plain pointer: the waiting coroutine keeps the Pending alive, and a temporary with a
// destructor inside co_await is miscompiled by some compilers.
struct PendingAwaiter {
    WebRtcSession::Pending* pending;
    bool await_ready() const noexcept { return pending->done; }
    void await_suspend(std::coroutine_handle<> h) noexcept { pending->waiter = h; }
    void await_resume() const noexcept {}
};

struct PromiseContext {
    MailboxRef mailbox;
    std::shared_ptr<WebRtcSession::Pending> pending;
};

void onPromiseReplied(GstPromise* promise, gpointer data) {
    auto* ctx = static_cast<PromiseContext*>(data);
    const GstStructure* reply = gst_promise_get_reply(promise);
    std::shared_ptr<GstStructure> copy(reply ? gst_structure_copy(reply)
                                             : gst_structure_new_empty("no-reply"),
                                       gst_structure_free);
    auto pending = ctx->pending;
    ctx->mailbox->post([pending, copy] { pending->finish(copy); });
}

void freePromiseContext(gpointer data) {
    delete static_cast<PromiseContext*>(data);
}

} // namespace

WebRtcSession::WebRtcSession(const AudioConstraints& constraints,
                             const MediaEngineSettings& settings, platform::Clock& clock)
    : clock_(clock)
    , settings_(settings)
    , mailbox_(MainLoopMailbox::create())
    , dtmf_(std::make_shared<DtmfInjector>())
    , noiseSuppression_(constraints.noiseSuppression)
    , autoGainControl_(constraints.autoGainControl)
    , sessionId_(std::to_string(QRandomGenerator::system()->generate64() >> 2)) {
    MediaEngine::initialize();
    pipeline_ = gst_pipeline_new(nullptr);
    // With the system clock the Pulse elements can change device while playing.
    GstClock* systemClock = gst_system_clock_obtain();
    gst_pipeline_use_clock(GST_PIPELINE(pipeline_), systemClock);
    gst_object_unref(systemClock);

    // Capture side.
    const std::string& capture = constraints.captureDevice;
    if (capture.rfind("tone:", 0) == 0) {
        source_ = make("audiotestsrc");
        g_object_set(source_, "is-live", TRUE, "freq", std::atof(capture.c_str() + 5), "volume",
                     0.3, "samplesperbuffer", 480, nullptr);
    } else {
        source_ = make("pulsesrc");
        // 5 ms capture fragments: audio waits at most that long before it reaches the encoder.
        g_object_set(source_, "provide-clock", FALSE, "buffer-time", gint64(40000), "latency-time",
                     gint64(5000), nullptr);
        if (constraints.echoCancellation)
            echoCancel_ =
                EchoCancelRoute::create(capture, constraints.playoutDevice,
                                        constraints.noiseSuppression, constraints.autoGainControl);
        const std::string device = echoCancel_ ? echoCancel_->source() : capture;
        if (!device.empty())
            g_object_set(source_, "device", device.c_str(), nullptr);
    }
    captureId_ = capture;
    playoutId_ = constraints.playoutDevice;
    GstElement* convert = make("audioconvert");
    GstElement* resample = make("audioresample");
    // One fixed capture format: the encoder linked at negotiation converts from it, so nothing
    // upstream has to renegotiate while audio runs.
    GstElement* captureFormat = make("capsfilter");
    GstCaps* format = gst_caps_from_string("audio/x-raw,format=S16LE,rate=48000,channels=1");
    g_object_set(captureFormat, "caps", format, nullptr);
    gst_caps_unref(format);
    micVolume_ = make("volume");
    gate_ = make("valve");
    g_object_set(gate_, "drop", TRUE, nullptr);
    webrtc_ = make("webrtcbin");
    g_object_set(webrtc_, "latency", guint(settings_.jitterBuffer.count()), nullptr);
    if (!settings_.stunServer.empty()) {
        const std::string stun = settings_.stunServer.rfind("stun://", 0) == 0
                                     ? settings_.stunServer
                                     : "stun://" + settings_.stunServer;
        g_object_set(webrtc_, "stun-server", stun.c_str(), nullptr);
    }
    gst_bin_add_many(GST_BIN(pipeline_), source_, convert, resample, captureFormat, micVolume_,
                     gate_, webrtc_, nullptr);
    gst_element_link_many(source_, convert, resample, captureFormat, micVolume_, gate_, nullptr);

    // ICE: no UPnP round, and host candidates on the chosen addresses (libnice skips loopback
    // unless told about it).
    GObject* ice = nullptr;
    g_object_get(webrtc_, "ice-agent", &ice, nullptr);
    if (ice) {
        GObject* agent = nullptr;
        g_object_get(ice, "agent", &agent, nullptr);
        if (agent) {
            g_object_set(agent, "upnp", FALSE, nullptr);
            g_object_unref(agent);
        }
        const auto addresses =
            settings_.localAddresses.empty() ? interfaceAddresses() : settings_.localAddresses;
        for (const std::string& address : addresses) {
            gboolean added = FALSE;
            g_signal_emit_by_name(ice, "add-local-ip-address", address.c_str(), &added);
        }
        g_object_unref(ice);
    }

    // The one audio transceiver, offering every codec until negotiation picks one.
    GstPad* sinkPad = gst_element_request_pad_simple(webrtc_, "sink_%u");
    webrtcSink_ = sinkPad;
    g_object_get(sinkPad, "transceiver", &transceiver_, nullptr);
    std::string preferences;
    for (const CodecChain& chain : supportedCodecs())
        preferences +=
            (preferences.empty() ? "" : ";") +
            rtpCaps({chain.defaultPayloadType, chain.name, chain.clockRate, chain.channels});
    GstCaps* caps = gst_caps_from_string(preferences.c_str());
    g_object_set(transceiver_, "direction", GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_SENDRECV,
                 "codec-preferences", caps, nullptr);
    gst_caps_unref(caps);
    gst_pad_add_probe(sinkPad, GST_PAD_PROBE_TYPE_QUERY_UPSTREAM, answerCapsQuery,
                      g_object_ref(transceiver_), g_object_unref);

    // Playback side, added when the far end's audio arrives.
    playback_ = gst_bin_new("playback");
    gst_object_ref_sink(playback_);
    GstElement* playConvert = make("audioconvert");
    GstElement* playResample = make("audioresample");
    speakerVolume_ = make("volume");
    sink_ = make("pulsesink");
    // Playout delay adds up as jitter buffer + processing deadline + device buffer. The jitter
    // buffer passes packets on as they arrive, so decoding needs only a small deadline; the
    // device buffer is written in 5 ms segments.
    g_object_set(sink_, "provide-clock", FALSE, "buffer-time",
                 gint64(settings_.playoutBuffer.count()), "latency-time", gint64(5000),
                 "processing-deadline", guint64(5 * GST_MSECOND), nullptr);
    const std::string playout = echoCancel_ ? echoCancel_->sink() : constraints.playoutDevice;
    if (!playout.empty())
        g_object_set(sink_, "device", playout.c_str(), nullptr);
    gst_bin_add_many(GST_BIN(playback_), playConvert, playResample, speakerVolume_, sink_, nullptr);
    gst_element_link_many(playConvert, playResample, speakerVolume_, sink_, nullptr);
    GstElement* playbackIn = playConvert;
    if (!settings_.recordPath.empty())
        playbackIn = addRecording(playConvert);
    GstPad* playIn = gst_element_get_static_pad(playbackIn, "sink");
    gst_element_add_pad(playback_, gst_ghost_pad_new("sink", playIn));
    gst_object_unref(playIn);

    auto* receive = new ReceiveContext{GST_ELEMENT(gst_object_ref(pipeline_)),
                                       GST_ELEMENT(gst_object_ref(playback_))};
    g_signal_connect_data(
        webrtc_, "pad-added", G_CALLBACK(onPadAdded), receive,
        [](gpointer data, GClosure*) { delete static_cast<ReceiveContext*>(data); },
        GConnectFlags(0));

    using CandidateHandler = void (*)(GstElement*, guint, gchar*, gpointer);
    CandidateHandler onCandidate = [](GstElement*, guint mline, gchar* candidate, gpointer data) {
        std::string text = candidate ? candidate : "";
        if (text.rfind("a=", 0) == 0)
            text.erase(0, 2);
        static_cast<Bridge*>(data)->post([mline, text](WebRtcSession& s) {
            if (s.candidates_.size() <= mline)
                s.candidates_.resize(mline + 1);
            auto& list = s.candidates_[mline];
            if (std::find(list.begin(), list.end(), text) == list.end())
                list.push_back(text);
        });
    };
    g_signal_connect_data(webrtc_, "on-ice-candidate", G_CALLBACK(onCandidate),
                          new Bridge{mailbox_, this}, freeBridge, GConnectFlags(0));

    using NotifyHandler = void (*)(GObject*, GParamSpec*, gpointer);
    NotifyHandler onGathering = [](GObject*, GParamSpec*, gpointer data) {
        static_cast<Bridge*>(data)->post([](WebRtcSession& s) {
            GstWebRTCICEGatheringState state;
            g_object_get(s.webrtc_, "ice-gathering-state", &state, nullptr);
            if (state == GST_WEBRTC_ICE_GATHERING_STATE_COMPLETE && s.gathering_)
                s.gathering_->finish(nullptr);
        });
    };
    g_signal_connect_data(webrtc_, "notify::ice-gathering-state", G_CALLBACK(onGathering),
                          new Bridge{mailbox_, this}, freeBridge, GConnectFlags(0));
    NotifyHandler onIce = [](GObject*, GParamSpec*, gpointer data) {
        static_cast<Bridge*>(data)->post([](WebRtcSession& s) { s.onIceState(); });
    };
    g_signal_connect_data(webrtc_, "notify::ice-connection-state", G_CALLBACK(onIce),
                          new Bridge{mailbox_, this}, freeBridge, GConnectFlags(0));

    GstBus* bus = gst_element_get_bus(pipeline_);
    gst_bus_set_sync_handler(
        bus,
        [](GstBus*, GstMessage* message, gpointer data) {
            const auto type = GST_MESSAGE_TYPE(message);
            if (type == GST_MESSAGE_ERROR || type == GST_MESSAGE_ELEMENT) {
                gst_message_ref(message);
                std::shared_ptr<GstMessage> held(message, gst_message_unref);
                static_cast<Bridge*>(data)->post(
                    [held](WebRtcSession& s) { s.onBusMessage(held.get()); });
            }
            return GST_BUS_DROP;
        },
        new Bridge{mailbox_, this}, freeBridgePlain);
    gst_object_unref(bus);

    if (gst_element_set_state(pipeline_, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
        mailbox_->post([this] { fail("audio devices could not start"); });
}

WebRtcSession::~WebRtcSession() {
    close();
    GstBus* bus = gst_element_get_bus(pipeline_);
    gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
    gst_object_unref(bus);
    if (dtlsTransport_)
        g_object_unref(dtlsTransport_);
    g_object_unref(transceiver_);
    gst_object_unref(webrtcSink_);
    gst_object_unref(playback_);
    gst_object_unref(pipeline_);
}

std::shared_ptr<WebRtcSession::Pending> WebRtcSession::pending() {
    auto p = std::make_shared<Pending>();
    std::erase_if(waiting_, [](const auto& w) { return w.expired(); });
    waiting_.push_back(p);
    return p;
}

void WebRtcSession::finishAllPending() {
    auto waiting = std::exchange(waiting_, {});
    for (auto& w : waiting)
        if (auto p = w.lock())
            p->finish(nullptr);
}

QCoro::Task<std::shared_ptr<WebRtcSession::Pending>> WebRtcSession::request(const char* signal,
                                                                            gpointer argument) {
    auto p = pending();
    GstPromise* promise = gst_promise_new_with_change_func(
        onPromiseReplied, new PromiseContext{mailbox_, p}, freePromiseContext);
    g_signal_emit_by_name(webrtc_, signal, argument, promise);
    gst_promise_unref(promise);
    co_await PendingAwaiter{p.get()};
    co_return p;
}

QCoro::Task<std::string> WebRtcSession::setRemote(const std::string& sdp, int type) {
    GstWebRTCSessionDescription* description = makeDescription(type, sdp);
    if (!description)
        co_return "unreadable SDP";
    auto p = co_await request("set-remote-description", description);
    gst_webrtc_session_description_free(description);
    co_return closed_ ? "session closed" : replyError(p->reply.get());
}

QCoro::Task<SdpResult> WebRtcSession::finishLocal(int type, std::string sdp) {
    GstWebRTCSessionDescription* description = makeDescription(type, sdp);
    if (!description)
        co_return SdpResult{{}, "engine produced unreadable SDP"};
    gathering_ = pending();
    auto p = co_await request("set-local-description", description);
    gst_webrtc_session_description_free(description);
    if (closed_)
        co_return SdpResult{{}, "session closed"};
    if (auto error = replyError(p->reply.get()); !error.empty())
        co_return SdpResult{{}, error};

    GstWebRTCICEGatheringState state;
    g_object_get(webrtc_, "ice-gathering-state", &state, nullptr);
    if (state != GST_WEBRTC_ICE_GATHERING_STATE_COMPLETE) {
        auto gathering = gathering_;
        gatheringTimer_ = clock_.singleShot(settings_.gatheringTimeout,
                                            [gathering] { gathering->finish(nullptr); });
        co_await PendingAwaiter{gathering.get()};
        gatheringTimer_.cancel();
    }
    gathering_.reset();
    if (closed_)
        co_return SdpResult{{}, "session closed"};

    GstWebRTCSessionDescription* local = nullptr;
    g_object_get(webrtc_, "local-description", &local, nullptr);
    const std::string text = descriptionText(local);
    if (local)
        gst_webrtc_session_description_free(local);
    localSdp_ = sdp::completeLocal(text, candidates_, sessionId_, ++version_);
    co_return SdpResult{localSdp_, {}};
}

QCoro::Task<SdpResult> WebRtcSession::createOffer() {
    if (closed_)
        co_return SdpResult{{}, "session closed"};
    if (!localSdp_.empty()) {
        // A re-offer: the same transport, our current direction, a fresh DTLS role choice.
        localSdp_ = sdp::withAttributeValue(sdp::withDirection(localSdp_, localDirection_), "setup",
                                            "actpass");
        ++version_;
        co_return SdpResult{localSdp_, {}};
    }
    auto p = co_await request("create-offer", nullptr);
    if (closed_)
        co_return SdpResult{{}, "session closed"};
    GstWebRTCSessionDescription* offer = nullptr;
    if (p->reply)
        gst_structure_get(p->reply.get(), "offer", GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &offer,
                          nullptr);
    if (!offer)
        co_return SdpResult{{}, "no offer: " + replyError(p->reply.get())};
    std::string text = descriptionText(offer);
    gst_webrtc_session_description_free(offer);
    // Events at Opus's rate and at 8 kHz, for peers that pair Opus with 8 kHz events.
    text = sdp::withTelephoneEvent(sdp::withTelephoneEvent(text, 101, 48000), 100, 8000);
    co_return co_await finishLocal(GST_WEBRTC_SDP_TYPE_OFFER, text);
}

QCoro::Task<SdpResult> WebRtcSession::createAnswer(std::string remoteOffer) {
    if (closed_)
        co_return SdpResult{{}, "session closed"};
    if (negotiated_) {
        if (sdp::iceUfrag(remoteOffer) != sdp::iceUfrag(remoteSdp_))
            co_return SdpResult{{}, "a new transport (ICE restart) is not supported in a call"};
        remoteSdp_ = remoteOffer;
        remoteAllows_ = sdp::mirrored(sdp::direction(remoteOffer));
        applyGates();
        localSdp_ = sdp::withDirection(
            localSdp_, combine(allowsSend(localDirection_) && allowsSend(remoteAllows_),
                               allowsReceive(localDirection_) && allowsReceive(remoteAllows_)));
        ++version_;
        co_return SdpResult{localSdp_, {}};
    }
    if (!localSdp_.empty())
        co_return SdpResult{{}, "an offer of ours is outstanding"};
    if (!sdp::fingerprint(remoteOffer))
        co_return SdpResult{{}, "the offer has no DTLS fingerprint"};
    const auto offered = sdp::audioCodecs(remoteOffer);
    const auto codec = chooseCodec(offered);
    if (!codec)
        co_return SdpResult{{}, "no audio codec in common"};
    const auto events = chooseTelephoneEvent(offered, *codec);

    // Send with the codec and payload type the offer chose, or webrtcbin answers recvonly.
    GstCaps* caps = gst_caps_from_string(rtpCaps(*codec).c_str());
    g_object_set(transceiver_, "codec-preferences", caps, nullptr);
    gst_caps_unref(caps);
    attachEncoder(*codec, events);

    remoteSdp_ = remoteOffer;
    if (auto error = co_await setRemote(remoteOffer, GST_WEBRTC_SDP_TYPE_OFFER); !error.empty())
        co_return SdpResult{{}, error};
    auto p = co_await request("create-answer", nullptr);
    if (closed_)
        co_return SdpResult{{}, "session closed"};
    GstWebRTCSessionDescription* answer = nullptr;
    if (p->reply)
        gst_structure_get(p->reply.get(), "answer", GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &answer,
                          nullptr);
    if (!answer)
        co_return SdpResult{{}, "no answer: " + replyError(p->reply.get())};
    std::string text = descriptionText(answer);
    gst_webrtc_session_description_free(answer);
    if (events)
        text = sdp::withTelephoneEvent(text, events->payloadType, events->clockRate);
    auto result = co_await finishLocal(GST_WEBRTC_SDP_TYPE_ANSWER, text);
    if (!result.ok())
        co_return result;
    negotiated_ = true;
    remoteAllows_ = sdp::mirrored(sdp::direction(remoteOffer));
    watchDtls();
    applyGates();
    co_return result;
}

QCoro::Task<SdpResult> WebRtcSession::applyAnswer(std::string remoteAnswer) {
    if (closed_)
        co_return SdpResult{{}, "session closed"};
    if (localSdp_.empty())
        co_return SdpResult{{}, "no offer of ours to answer"};
    if (negotiated_) {
        if (sdp::iceUfrag(remoteAnswer) != sdp::iceUfrag(remoteSdp_))
            co_return SdpResult{{}, "a new transport (ICE restart) is not supported in a call"};
        remoteSdp_ = remoteAnswer;
        remoteAllows_ = sdp::mirrored(sdp::direction(remoteAnswer));
        applyGates();
        co_return SdpResult{};
    }
    if (!sdp::fingerprint(remoteAnswer))
        co_return SdpResult{{}, "the answer has no DTLS fingerprint"};
    const auto answered = sdp::audioCodecs(remoteAnswer);
    const auto codec = chooseCodec(answered);
    if (!codec)
        co_return SdpResult{{}, "no audio codec in common"};
    remoteSdp_ = remoteAnswer;
    if (auto error = co_await setRemote(remoteAnswer, GST_WEBRTC_SDP_TYPE_ANSWER); !error.empty())
        co_return SdpResult{{}, error};
    attachEncoder(*codec, chooseTelephoneEvent(answered, *codec));
    negotiated_ = true;
    remoteAllows_ = sdp::mirrored(sdp::direction(remoteAnswer));
    watchDtls();
    applyGates();
    co_return SdpResult{};
}

void WebRtcSession::attachEncoder(const sdp::Codec& codec,
                                  const std::optional<sdp::Codec>& events) {
    if (encoderAttached_)
        return;
    encoderAttached_ = true;
    const CodecChain* chain = chainFor(codec.name);
    const std::string description =
        replaced(chain->encoder, "%PT%", std::to_string(codec.payloadType));
    GstElement* encoder = gst_parse_bin_from_description(description.c_str(), TRUE, nullptr);
    gst_bin_add(GST_BIN(pipeline_), encoder);
    gst_element_link(gate_, encoder);
    GstPad* encoderOut = gst_element_get_static_pad(encoder, "src");
    gst_pad_link(encoderOut, webrtcSink_);
    if (events) {
        dtmf_->configure(events->payloadType, events->clockRate, codec.clockRate);
        gst_pad_add_probe(
            encoderOut, GST_PAD_PROBE_TYPE_BUFFER,
            [](GstPad*, GstPadProbeInfo* info, gpointer data) {
                auto* buffer = static_cast<GstBuffer*>(info->data);
                (*static_cast<std::shared_ptr<DtmfInjector>*>(data))->process(&buffer);
                info->data = buffer;
                return GST_PAD_PROBE_OK;
            },
            new std::shared_ptr<DtmfInjector>(dtmf_),
            [](gpointer data) { delete static_cast<std::shared_ptr<DtmfInjector>*>(data); });
    }
    gst_object_unref(encoderOut);
    gst_element_sync_state_with_parent(encoder);
}

GstElement* WebRtcSession::addRecording(GstElement* playbackIn) {
    recording_ = RecordingBranch::create(settings_.recordPath);
    if (!recording_) {
        platform::debugLog(QStringLiteral("Call recording off: cannot write %1")
                               .arg(QString::fromStdString(settings_.recordPath)));
        return playbackIn;
    }
    // The far end's audio splits before the playback volume: the recording keeps what was sent
    // whatever the local volume or mute.
    GstElement* split = make("tee");
    gst_bin_add_many(GST_BIN(playback_), split, recording_->bin(), nullptr);
    gst_element_link(split, playbackIn);
    gst_element_link(split, recording_->bin());
    return split;
}

void WebRtcSession::watchDtls() {
    GObject* receiver = nullptr;
    g_object_get(transceiver_, "receiver", &receiver, nullptr);
    if (!receiver)
        return fail("no transport for the call");
    g_object_get(receiver, "transport", &dtlsTransport_, nullptr);
    g_object_unref(receiver);
    if (!dtlsTransport_)
        return fail("no transport for the call");
    using NotifyHandler = void (*)(GObject*, GParamSpec*, gpointer);
    NotifyHandler onState = [](GObject*, GParamSpec*, gpointer data) {
        static_cast<Bridge*>(data)->post([](WebRtcSession& s) { s.onDtlsState(); });
    };
    g_signal_connect_data(dtlsTransport_, "notify::state", G_CALLBACK(onState),
                          new Bridge{mailbox_, this}, freeBridge, GConnectFlags(0));
    onDtlsState();
}

void WebRtcSession::onDtlsState() {
    if (closed_ || verified_ || !dtlsTransport_)
        return;
    GstWebRTCDTLSTransportState state;
    g_object_get(dtlsTransport_, "state", &state, nullptr);
    if (state == GST_WEBRTC_DTLS_TRANSPORT_STATE_FAILED)
        return fail("DTLS handshake failed");
    if (state != GST_WEBRTC_DTLS_TRANSPORT_STATE_CONNECTED)
        return;
    // The engine does not check the far end's certificate: compare it with the fingerprint of
    // the far end's description before any audio is trusted.
    gchar* pem = nullptr;
    g_object_get(dtlsTransport_, "remote-certificate", &pem, nullptr);
    const std::string certificate = pem ? pem : "";
    g_free(pem);
    const auto announced = sdp::fingerprint(remoteSdp_);
    const auto actual =
        announced ? certificateFingerprint(certificate, announced->algorithm) : std::nullopt;
    if (!announced || !actual || *actual != announced->value)
        return fail("the far end's DTLS certificate does not match its fingerprint");
    verified_ = true;
    if (!toneOn_ && !toneTimer_.active())
        startNextTone();
    Q_EMIT connected();
}

void WebRtcSession::onIceState() {
    if (closed_)
        return;
    GstWebRTCICEConnectionState state;
    g_object_get(webrtc_, "ice-connection-state", &state, nullptr);
    iceConnected_ = state == GST_WEBRTC_ICE_CONNECTION_STATE_CONNECTED ||
                    state == GST_WEBRTC_ICE_CONNECTION_STATE_COMPLETED;
    if (state == GST_WEBRTC_ICE_CONNECTION_STATE_FAILED)
        fail("ICE failed: no working path to the far end");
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
    if (!s || !gst_structure_has_name(s, "dtmf-event"))
        return;
    int number = -1;
    gboolean start = TRUE;
    gst_structure_get_int(s, "number", &number);
    gst_structure_get_boolean(s, "start", &start);
    if (const char tone = dtmfTone(number); tone && start)
        Q_EMIT dtmfReceived(tone);
}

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

bool WebRtcSession::selectCaptureDevice(const std::string& id) {
    if (closed_)
        return false;
    if (g_str_equal(G_OBJECT_TYPE_NAME(source_), "GstAudioTestSrc")) {
        if (id.rfind("tone:", 0) != 0)
            return false;
        const double hz = std::atof(id.c_str() + 5);
        if (hz <= 0 || hz > 20000)
            return false;
        g_object_set(source_, "freq", hz, nullptr);
        return true;
    }
    if (!deviceExists(DeviceRole::Capture, id))
        return false;
    captureId_ = id;
    rerouteDevices();
    return true;
}

void WebRtcSession::rerouteDevices() {
    // A canceller serves one microphone and one speaker: a new pair needs a new canceller.
    if (echoCancel_) {
        auto next =
            EchoCancelRoute::create(captureId_, playoutId_, noiseSuppression_, autoGainControl_);
        if (next) {
            g_object_set(source_, "device", next->source().c_str(), nullptr);
            g_object_set(sink_, "device", next->sink().c_str(), nullptr);
            echoCancel_ = std::move(next);
            return;
        }
        echoCancel_.reset();
    }
    if (g_str_equal(G_OBJECT_TYPE_NAME(source_), "GstPulseSrc") && !captureId_.empty())
        g_object_set(source_, "device", captureId_.c_str(), nullptr);
    if (!playoutId_.empty())
        g_object_set(sink_, "device", playoutId_.c_str(), nullptr);
}

bool WebRtcSession::selectPlayoutDevice(const std::string& id) {
    if (closed_ || !deviceExists(DeviceRole::Playout, id))
        return false;
    playoutId_ = id;
    rerouteDevices();
    return true;
}

bool WebRtcSession::sendDtmf(char tone, std::chrono::milliseconds duration) {
    const int number = dtmfEventNumber(tone);
    if (number < 0 || closed_ || !dtmf_->configured())
        return false;
    tones_.emplace_back(number, std::clamp(duration, std::chrono::milliseconds(40),
                                           std::chrono::milliseconds(6000)));
    if (!toneOn_ && !toneTimer_.active())
        startNextTone();
    return true;
}

void WebRtcSession::startNextTone() {
    // Digits wait for the media to connect: sent before, their packets would be lost.
    if (tones_.empty() || closed_ || !verified_)
        return;
    const auto [number, duration] = tones_.front();
    tones_.pop_front();
    dtmf_->start(number);
    toneOn_ = true;
    toneTimer_ = clock_.singleShot(duration, [this] {
        dtmf_->stop();
        toneOn_ = false;
        // A short pause keeps consecutive equal digits apart.
        toneTimer_ = clock_.singleShot(std::chrono::milliseconds(60), [this] { startNextTone(); });
    });
}

QCoro::Task<std::vector<StatsReport>> WebRtcSession::statistics() {
    if (closed_)
        co_return std::vector<StatsReport>{};
    auto p = co_await request("get-stats", nullptr);
    if (closed_ || !p->reply)
        co_return std::vector<StatsReport>{};
    co_return translateStats(p->reply.get(), iceConnected_);
}

void WebRtcSession::fail(const std::string& reason) {
    if (closed_)
        return;
    close();
    Q_EMIT failed(QString::fromStdString(reason));
}

void WebRtcSession::close() {
    if (closed_)
        return;
    closed_ = true;
    mailbox_->close();
    gatheringTimer_.cancel();
    toneTimer_.cancel();
    tones_.clear();
    if (recording_)
        recording_->finish(std::chrono::seconds(2));
    gst_element_set_state(pipeline_, GST_STATE_NULL);
    echoCancel_.reset();
    finishAllPending();
}

} // namespace zadi::media
