// The engine: webrtcbin with its ICE agent, the one audio transceiver, and the signals that
// report candidates and connection state to the session.

#include "webrtc_session_private.h"

#include "gst/element.h"

#include "codec_chain.h"
#include "local_addresses.h"
#include "platform/debug_log.h"

#include <gst/webrtc/webrtc.h>

#include <algorithm>

namespace zadi::media {

using namespace session;

namespace {

// Answers webrtcbin's caps query with the codec preferences: until negotiation picks a codec
// no encoder is linked, and every offer must still list all audio codecs.
GstPadProbeReturn answerCapsQuery(GstPad*, GstPadProbeInfo* info, gpointer data) {
    auto* transceiver = static_cast<GObject*>(data);
    GstQuery* query = GST_PAD_PROBE_INFO_QUERY(info);
    // Other upstream queries, such as latency, go on to the linked peer.
    if (GST_QUERY_TYPE(query) != GST_QUERY_CAPS)
        return GST_PAD_PROBE_OK;
    GstCaps* preferences = nullptr;
    // Read afresh for each query, so once createAnswer() has narrowed the preferences to one
    // codec, the same probe answers with just that codec.
    g_object_get(transceiver, "codec-preferences", &preferences, nullptr);
    if (!preferences)
        return GST_PAD_PROBE_OK;
    gst_query_set_caps_result(query, preferences);
    gst_caps_unref(preferences);
    // HANDLED ends the query here with the caps set above; the peer is not asked.
    return GST_PAD_PROBE_HANDLED;
}

} // namespace

void WebRtcSession::buildEngine() {
    webrtc_ = gst::makeElement("webrtcbin");
    g_object_set(webrtc_, "latency", guint(settings_.jitterBuffer.count()), nullptr);
    const IceServers& servers = settings_.iceServers;
    if (servers.stun)
        g_object_set(webrtc_, "stun-server", engineUri(*servers.stun).c_str(), nullptr);
    for (const TurnServer& turn : servers.turn) {
        // The ICE agent (libnice 0.1.21) takes "turns:" but speaks plain TCP to the server: no
        // TLS handshake, no certificate, the credentials' exchange and the relayed audio's
        // addresses in the clear, to whoever answers on that address. A relay the user asked
        // to reach over TLS is not handed to it; the call goes on with the other candidates.
        if (turn.transport == TurnServer::Transport::Tls) {
            platform::debugLog(QStringLiteral("Media: TURN server %1:%2 over TLS not used: the "
                                              "engine cannot check its certificate")
                                   .arg(QString::fromStdString(turn.host))
                                   .arg(turn.port));
            continue;
        }
        gboolean added = FALSE;
        g_signal_emit_by_name(webrtc_, "add-turn-server", engineUri(turn).c_str(), &added);
        if (!added)
            platform::debugLog(QStringLiteral("Media: TURN server %1:%2 refused by the engine")
                                   .arg(QString::fromStdString(turn.host))
                                   .arg(turn.port));
    }
    if (servers.relayOnly)
        g_object_set(webrtc_, "ice-transport-policy", GST_WEBRTC_ICE_TRANSPORT_POLICY_RELAY,
                     nullptr);
    gst_bin_add(GST_BIN(pipeline_), webrtc_);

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
}

} // namespace zadi::media
