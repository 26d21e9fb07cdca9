// The capture path: microphone (or a test tone) -> one fixed format -> mute -> send gate, and the
// encoder linked behind the gate once negotiation has chosen a codec.

#include "webrtc_session_private.h"

#include "gst/element.h"

#include "codec_chain.h"
#include "dtmf_injector.h"
#include "echo_cancel_route.h"
#include "engine_echo_canceller.h"
#include "platform/debug_log.h"

#include <algorithm>
#include <cstdlib>

namespace zadi::media {

using namespace session;

namespace {

// The search resumes behind the inserted text, so a `with` that contains `what` is not expanded
// again. `what` must not be empty, since an empty string matches everywhere and the loop would not
// end.
std::string replaced(std::string text, const std::string& what, const std::string& with) {
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
    return text;
}

} // namespace

void WebRtcSession::buildCapture(const AudioConstraints& constraints) {
    const std::string& capture = constraints.captureDevice;
    GstElement* engineCanceller = nullptr;
    if (capture.rfind("tone:", 0) == 0) {
        source_ = gst::makeElement("audiotestsrc");
        g_object_set(source_, "is-live", TRUE, "freq", std::atof(capture.c_str() + 5), "volume",
                     0.3, "samplesperbuffer", 480, nullptr);
    } else {
        source_ = gst::makeElement("pulsesrc");
        engineCanceller = chooseEchoCanceller(constraints);
        // The engine's canceller works on 10 ms frames and drops what it has gathered at every
        // discontinuity, which shorter fragments are all marked with.
        const std::chrono::microseconds fragment =
            engineCanceller ? std::max(settings_.captureFragment, std::chrono::microseconds(10000))
                            : settings_.captureFragment;
        g_object_set(source_, "provide-clock", FALSE, "buffer-time", gint64(40000), "latency-time",
                     gint64(fragment.count()), nullptr);
        const std::string device = echoCancel_ ? echoCancel_->source() : capture;
        if (!device.empty())
            g_object_set(source_, "device", device.c_str(), nullptr);
    }
    captureId_ = capture;
    GstElement* convert = gst::makeElement("audioconvert");
    GstElement* resample = gst::makeElement("audioresample");
    // One fixed capture format: the encoder linked at negotiation converts from it, so nothing
    // upstream has to renegotiate while audio runs.
    GstElement* captureFormat = gst::makeElement("capsfilter");
    GstCaps* format = gst_caps_from_string("audio/x-raw,format=S16LE,rate=48000,channels=1");
    g_object_set(captureFormat, "caps", format, nullptr);
    gst_caps_unref(format);
    micVolume_ = gst::makeElement("volume");
    gate_ = gst::makeElement("valve");
    g_object_set(gate_, "drop", TRUE, nullptr);
    gst_bin_add_many(GST_BIN(pipeline_), source_, convert, resample, captureFormat, micVolume_,
                     gate_, nullptr);
    gst_element_link_many(source_, convert, resample, captureFormat, nullptr);
    GstElement* formatted = captureFormat;
    if (engineCanceller) {
        gst_bin_add(GST_BIN(pipeline_), engineCanceller);
        gst_element_link(captureFormat, engineCanceller);
        formatted = engineCanceller;
    }
    gst_element_link_many(formatted, micVolume_, gate_, nullptr);
    keepReconfigureBelowGate();
    tapCapture(micVolume_);
}

void WebRtcSession::keepReconfigureBelowGate() {
    // Linking the encoder behind the gate asks everything upstream to renegotiate. The capture
    // format is fixed, so there is nothing to renegotiate, and when that request reaches pulsesrc
    // just before its streaming thread's first pass the source never acquires its ring buffer
    // and pauses quietly: the far end would hear nothing for the whole call.
    GstPad* gateIn = gst_element_get_static_pad(gate_, "sink");
    gst_pad_add_probe(
        gateIn, GST_PAD_PROBE_TYPE_EVENT_UPSTREAM,
        [](GstPad*, GstPadProbeInfo* info, gpointer) {
            return GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info)) == GST_EVENT_RECONFIGURE
                       ? GST_PAD_PROBE_DROP
                       : GST_PAD_PROBE_OK;
        },
        nullptr, nullptr);
    gst_object_unref(gateIn);
}

// Null has three meanings, told apart by `echoCanceller_`: not wanted (Off), done by the sound
// server (SoundServer), or nothing available (None).
GstElement* WebRtcSession::chooseEchoCanceller(const AudioConstraints& constraints) {
    if (!constraints.echoCancellation)
        return nullptr;
    std::string refusal;
    echoCancel_ =
        EchoCancelRoute::create(constraints.captureDevice, constraints.playoutDevice,
                                constraints.noiseSuppression, constraints.autoGainControl, refusal);
    if (echoCancel_) {
        echoCanceller_ = EchoCanceller::SoundServer;
        return nullptr;
    }
    auto engine = makeEngineEchoCanceller(
        "call-echo-probe-" + sessionId_, constraints.noiseSuppression, constraints.autoGainControl);
    echoCanceller_ = engine ? EchoCanceller::Engine : EchoCanceller::None;
    platform::debugLog(QStringLiteral("Echo cancellation: the sound server's canceller is not "
                                      "available (%1); %2")
                           .arg(QString::fromStdString(refusal),
                                engine ? QStringLiteral("using the engine's own, weaker one")
                                       : QStringLiteral("the call has none")));
    if (!engine)
        return nullptr;
    echoProbe_ = engine->probe;
    return engine->processor;
}

std::string WebRtcSession::attachEncoder(const sdp::Codec& codec,
                                         const std::optional<sdp::Codec>& events) {
    if (encoderAttached_)
        return {};
    const CodecChain* chain = chainFor(codec.name);
    const std::string description =
        replaced(chain->encoder, "%PT%", std::to_string(codec.payloadType));
    GstElement* encoder = nullptr;
    try {
        encoder = gst::makeBin(description);
    } catch (const std::exception& e) {
        return e.what();
    }
    encoderAttached_ = true;
    opusEncoder_ = gst_bin_get_by_name(GST_BIN(encoder), "opusenc");
    if (opusEncoder_) {
        g_object_set(opusEncoder_, "packet-loss-percentage", lossProtection_.percentage(), nullptr);
        followLinkLoss();
    }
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
    return {};
}

} // namespace zadi::media
