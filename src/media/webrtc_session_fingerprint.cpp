// The far end's DTLS certificate checked against the fingerprint of its description: the engine
// does not check it, so no audio is trusted before this does.

#include "webrtc_session_private.h"

#include "dtls_fingerprint.h"

#include <gst/webrtc/webrtc.h>

namespace zadi::media {

using namespace session;

void WebRtcSession::watchDtls() {
    GObject* receiver = nullptr;
    g_object_get(transceiver_, "receiver", &receiver, nullptr);
    if (!receiver)
        return fail("no transport for the call");
    g_object_get(receiver, "transport", &dtlsTransport_, nullptr);
    g_object_unref(receiver);
    if (!dtlsTransport_)
        return fail("no transport for the call");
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
    // Digits wait for the media to connect: sent before, their packets would be lost.
    tones_.mediaConnected();
    Q_EMIT connected();
}

} // namespace zadi::media
