// Offers and answers: requests to webrtcbin as coroutines, descriptions completed with every
// candidate, codecs chosen and the send side linked once the far end has answered.

#include "webrtc_session_private.h"

#include "codec_chain.h"
#include "engine_requests.h"

#include <gst/sdp/sdp.h>
#include <gst/webrtc/webrtc.h>

#include <algorithm>

namespace zadi::media {

using namespace session;

namespace {

// Both arguments are already intersected by the caller. With localDirection_ SendRecv and
// remoteAllows_ RecvOnly, createAnswer passes (false, true) and gets RecvOnly.
MediaDirection combine(bool send, bool receive) {
    if (send && receive)
        return MediaDirection::SendRecv;
    if (send)
        return MediaDirection::SendOnly;
    return receive ? MediaDirection::RecvOnly : MediaDirection::Inactive;
}

// An empty result means success. A null reply comes only from a Pending finished without an
// answer, as finishAllPending does on all that still wait.
std::string replyError(const GstStructure* reply) {
    if (!reply)
        return "session closed";
    if (!gst_structure_has_field(reply, "error"))
        return {};
    GError* error = nullptr;
    // The structure hands out a copy of the boxed error, so it is freed here once its message is
    // copied.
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

// The text of the description a create-offer or create-answer reply holds under `field`
// ("offer", "answer"); empty when the engine gave none.
std::string repliedDescription(const GstStructure* reply, const char* field) {
    // Stays null when the reply is null, lacks `field` or holds another type under it; all three
    // end as an empty string.
    GstWebRTCSessionDescription* description = nullptr;
    if (reply)
        gst_structure_get(reply, field, GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &description, nullptr);
    if (!description)
        return {};
    std::string text = descriptionText(description);
    gst_webrtc_session_description_free(description);
    return text;
}

// Null when the text does not parse. The description takes over the message, so the caller frees
// the description alone.
GstWebRTCSessionDescription* makeDescription(int type, const std::string& text) {
    GstSDPMessage* message = nullptr;
    if (gst_sdp_message_new_from_text(text.c_str(), &message) != GST_SDP_OK)
        return nullptr;
    return gst_webrtc_session_description_new(static_cast<GstWebRTCSDPType>(type), message);
}

// Holds a plain pointer: the waiting coroutine keeps the Pending alive, and a temporary with a
// destructor inside co_await is miscompiled by some compilers.
struct PendingAwaiter {
    WebRtcSession::Pending* pending;
    // A Pending finished before anyone waits does not suspend the coroutine at all; its waiter
    // would never be resumed, as finish() acts only once.
    bool await_ready() const noexcept { return pending->done; }
    // There is room for one waiter: a second coroutine waiting on the same Pending would replace
    // the first, which would then never resume.
    void await_suspend(std::coroutine_handle<> h) noexcept { pending->waiter = h; }
    void await_resume() const noexcept {}
};

// Shares ownership of all it needs and holds no pointer to the session, so a reply arriving after
// the session is gone still finds valid objects.
struct PromiseContext {
    std::shared_ptr<gst::MainLoopMailbox> mailbox;
    std::shared_ptr<WebRtcSession::Pending> pending;
    std::shared_ptr<EngineRequests> requests;
};

// Called on whichever thread replies to the promise, so it resumes nothing itself: the mailbox
// carries the reply to the coroutine's side.
void onPromiseReplied(GstPromise* promise, gpointer data) {
    auto* ctx = static_cast<PromiseContext*>(data);
    const GstStructure* reply = gst_promise_get_reply(promise);
    // The reply belongs to the promise, hence the copy. A missing reply becomes an empty
    // structure, because null already stands for a closed session; replyError finds no error field
    // in it and reports success.
    std::shared_ptr<GstStructure> copy(reply ? gst_structure_copy(reply)
                                             : gst_structure_new_empty("no-reply"),
                                       gst_structure_free);
    auto pending = ctx->pending;
    ctx->mailbox->post([pending, copy] { pending->finish(copy); });
}

// The engine lets go of a promise once the request under it is over, replied or refused.
void freePromiseContext(gpointer data) {
    auto* ctx = static_cast<PromiseContext*>(data);
    // Pairs with started() in request(). Counting here and not in onPromiseReplied covers a
    // promise dropped without a reply, and counts each one once.
    ctx->requests->finished();
    delete ctx;
}

} // namespace

// The first call wins: a late engine reply after finishAllPending, or a gathering timeout after
// completion, changes nothing. State is set before resume(), since the coroutine reads `reply` at
// once and may run on to its next wait or its end inside this call.
void WebRtcSession::Pending::finish(std::shared_ptr<GstStructure> value) {
    if (done)
        return;
    done = true;
    reply = std::move(value);
    if (auto w = std::exchange(waiter, {}))
        w.resume();
}

// waiting_ keeps weak references, so the coroutine decides how long a Pending lives. Expired
// entries are swept here, or the list would grow with each request.
std::shared_ptr<WebRtcSession::Pending> WebRtcSession::pending() {
    auto p = std::make_shared<Pending>();
    std::erase_if(waiting_, [](const auto& w) { return w.expired(); });
    waiting_.push_back(p);
    return p;
}

void WebRtcSession::finishAllPending() {
    // The list is emptied first: a resumed coroutine may call pending() again and would otherwise
    // change the vector under the loop.
    auto waiting = std::exchange(waiting_, {});
    for (auto& w : waiting)
        if (auto p = w.lock())
            p->finish(nullptr);
}

// Emits one of webrtcbin's action signals and suspends until its promise is answered. The caller
// gets the Pending and reads `reply` from it, which is null if the wait was ended without an
// answer; closed_ has to be checked again after each such wait.
QCoro::Task<std::shared_ptr<WebRtcSession::Pending>> WebRtcSession::request(const char* signal,
                                                                            gpointer argument) {
    // This local owns the Pending across the suspension, as the awaiter has only a plain pointer.
    auto p = pending();
    // Counted before the promise exists, so finished() cannot come ahead of it.
    requests_->started();
    GstPromise* promise = gst_promise_new_with_change_func(
        onPromiseReplied, new PromiseContext{mailbox_, p, requests_}, freePromiseContext);
    g_signal_emit_by_name(webrtc_, signal, argument, promise);
    // Gives up our reference only; the context lives until the engine drops its own.
    gst_promise_unref(promise);
    co_await PendingAwaiter{p.get()};
    co_return p;
}

// Returns an empty string on success. `sdp` is a reference and is read only before the first
// suspension; keep it so.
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
    // Made before the request because setting the local description starts gathering, which may be
    // over before the request returns.
    gathering_ = pending();
    auto p = co_await request("set-local-description", description);
    gst_webrtc_session_description_free(description);
    if (closed_)
        co_return SdpResult{{}, "session closed"};
    if (auto error = replyError(p->reply.get()); !error.empty())
        co_return SdpResult{{}, error};

    // Asks for the state directly, so that gathering already complete costs no wait.
    GstWebRTCICEGatheringState state;
    g_object_get(webrtc_, "ice-gathering-state", &state, nullptr);
    if (state != GST_WEBRTC_ICE_GATHERING_STATE_COMPLETE) {
        auto gathering = gathering_;
        // Bounds the wait: on timeout the description goes out with the candidates found so far.
        // The lambda owns its own reference, so resetting gathering_ does not affect it.
        gatheringTimer_ = clock_.singleShot(settings_.gatheringTimeout,
                                            [gathering] { gathering->finish(nullptr); });
        co_await PendingAwaiter{gathering.get()};
        gatheringTimer_.cancel();
    }
    gathering_.reset();
    // Closing also ends the gathering wait, since this Pending is listed in waiting_ too.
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

// The first call goes through the engine; once localSdp_ is set, later calls only edit that text.
// A re-offer carries localDirection_ without narrowing it by remoteAllows_, so a direction the far
// end once refused can be offered again.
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
    std::string text = repliedDescription(p->reply.get(), "offer");
    if (text.empty())
        co_return SdpResult{{}, "no offer: " + replyError(p->reply.get())};
    // Events at Opus's rate and at 8 kHz, for peers that pair Opus with 8 kHz events.
    text = sdp::withTelephoneEvent(sdp::withTelephoneEvent(text, 101, 48000), 100, 8000);
    co_return co_await finishLocal(GST_WEBRTC_SDP_TYPE_OFFER, text);
}

QCoro::Task<SdpResult> WebRtcSession::createAnswer(std::string remoteOffer) {
    if (closed_)
        co_return SdpResult{{}, "session closed"};
    if (negotiated_) {
        // The engine is not asked on a re-offer, so only the direction can change; a new ufrag
        // would need new ICE transport.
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
    // Not negotiated yet but with a local description: our own offer still waits for its answer,
    // and both cannot proceed.
    if (!localSdp_.empty())
        co_return SdpResult{{}, "an offer of ours is outstanding"};
    if (!sdp::fingerprint(remoteOffer))
        co_return SdpResult{{}, "the offer has no DTLS fingerprint"};
    const auto offered = sdp::audioCodecs(remoteOffer);
    const auto codec = chooseCodec(offered);
    if (!codec)
        co_return SdpResult{{}, "no audio codec in common"};
    // May be empty: the call then goes on without telephone events, and none are added to the
    // answer below.
    const auto events = chooseTelephoneEvent(offered, *codec);

    // Send with the codec and payload type the offer chose, or webrtcbin answers recvonly.
    GstCaps* caps = gst_caps_from_string(rtpCaps(*codec).c_str());
    g_object_set(transceiver_, "codec-preferences", caps, nullptr);
    gst_caps_unref(caps);
    if (auto error = attachEncoder(*codec, events); !error.empty())
        co_return SdpResult{{}, error};

    // onDtlsState reads the fingerprint from remoteSdp_, so it must be stored before watchDtls().
    remoteSdp_ = remoteOffer;
    // setRemote reports an error if the session closed meanwhile, so closed_ needs no check of its
    // own here.
    if (auto error = co_await setRemote(remoteOffer, GST_WEBRTC_SDP_TYPE_OFFER); !error.empty())
        co_return SdpResult{{}, error};
    auto p = co_await request("create-answer", nullptr);
    if (closed_)
        co_return SdpResult{{}, "session closed"};
    std::string text = repliedDescription(p->reply.get(), "answer");
    if (text.empty())
        co_return SdpResult{{}, "no answer: " + replyError(p->reply.get())};
    if (events)
        text = sdp::withTelephoneEvent(text, events->payloadType, events->clockRate);
    auto result = co_await finishLocal(GST_WEBRTC_SDP_TYPE_ANSWER, text);
    if (!result.ok())
        co_return result;
    // Set before watchDtls(), which examines the current DTLS state at once and may fail the
    // session or emit connected() inside the call. Only the first negotiation gets here, so the
    // state handler is connected once.
    negotiated_ = true;
    remoteAllows_ = sdp::mirrored(sdp::direction(remoteOffer));
    watchDtls();
    applyGates();
    co_return result;
}

// Success is a result with neither text nor error, as an answer calls for no description in
// return.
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
    // The reverse of createAnswer's order: our offer left the codec open, so the encoder is
    // attached once the engine has taken the answer that settles it. On failure negotiated_ stays
    // false.
    if (auto error = attachEncoder(*codec, chooseTelephoneEvent(answered, *codec)); !error.empty())
        co_return SdpResult{{}, error};
    negotiated_ = true;
    remoteAllows_ = sdp::mirrored(sdp::direction(remoteAnswer));
    watchDtls();
    applyGates();
    co_return SdpResult{};
}

} // namespace zadi::media
