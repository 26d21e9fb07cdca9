/*
 * Plays the SIP side of the PBX on top of HostileServer's message queue. serve() drains that
 * queue: it answers REGISTER and SUBSCRIBE with a 200 and files the status of each response under
 * its Call-ID, where statusesFor() finds it. Nothing runs by itself, so a test has to keep calling
 * serve() while it waits. The free functions join wire text as plain strings, which lets malformed
 * header lines and reason phrases through unchanged.
 */
#include "hostile_pbx.h"

namespace zadi::hostile {

void Pbx::serve() {
    while (!server_.messages.empty()) {
        const QByteArray wire = server_.messages.front();
        server_.messages.pop_front();
        auto message = sip::parseMessage(
            std::string_view(wire.constData(), static_cast<std::size_t>(wire.size())));
        if (!message) {
            ++unreadable;
            continue;
        }
        // Other requests from the phone are taken off the queue and get no reply.
        if (message->isRequest() &&
            (message->method() == "REGISTER" || message->method() == "SUBSCRIBE"))
            answer(*message);
        else if (message->isResponse())
            statuses_[std::string(message->callId())].push_back(message->statusCode());
    }
}

// An unknown Call-ID gets an empty list through operator[], so a test can poll before the first
// answer arrives.
const std::vector<int>& Pbx::statusesFor(const std::string& callId) {
    return statuses_[callId];
}

void Pbx::answer(const sip::Message& request) {
    sip::Message response = sip::responseTo(request, 200);
    sip::NameAddr to = *request.to();
    // A To that already has a tag keeps it, as a refresh inside a dialog needs. The tag "srv" is
    // also the From tag in notifyFor(), which ties those NOTIFYs to this dialog.
    if (to.tag().empty())
        to.params.set("tag", "srv");
    response.setHeader("To", to.toString());
    if (request.method() == "REGISTER")
        response.addHeader("Contact",
                           std::string(request.header("Contact").value_or("")) + ";expires=600");
    else
        subscribe = request;
    response.addHeader("Expires", "600");
    server_.sendText(QByteArray::fromStdString(response.serialize()));
}

// The Call-ID also ends the Via branch, so a new request needs a new one. `extra` is inserted as
// it is and must bring its own CRLF after each header line.
QByteArray callerRequest(const std::string& method, const std::string& callId,
                         const std::string& body, const std::string& extra) {
    std::string wire =
        method + " sip:201@pbx.test SIP/2.0\r\nVia: SIP/2.0/WS 127.0.0.1;branch=z9hG4bK" + callId +
        "\r\nMax-Forwards: 70\r\nFrom: <sip:666@pbx.test>;tag=evil\r\n"
        "To: <sip:201@pbx.test>\r\nCall-ID: " +
        callId + "\r\nCSeq: 1 " + method + "\r\nContact: <sip:666@127.0.0.1;transport=ws>\r\n" +
        extra;
    if (!body.empty())
        wire += "Content-Type: application/sdp\r\n";
    return QByteArray::fromStdString(wire + "Content-Length: " + std::to_string(body.size()) +
                                     "\r\n\r\n" + body);
}

QByteArray strayResponse(int status, const std::string& reason, const std::string& callId) {
    return QByteArray::fromStdString(
        "SIP/2.0 " + std::to_string(status) + " " + reason +
        "\r\nVia: SIP/2.0/WS x.invalid;branch=z9hG4bK" + callId +
        "\r\nFrom: <sip:201@pbx.test>;tag=1\r\nTo: <sip:201@pbx.test>\r\nCall-ID: " + callId +
        "\r\nCSeq: 1 REGISTER\r\nContent-Length: 0\r\n\r\n");
}

// The phone's own From tag comes back as the To tag. `cseq` also varies the branch, so each NOTIFY
// needs a higher number to count as a new request.
QByteArray notifyFor(const sip::Message& subscribe, int cseq) {
    const std::string n = std::to_string(cseq);
    const std::string body =
        "<presence entity=\"sip:202@pbx.test\"><tuple id=\"t" + n + "\"/></presence>";
    return QByteArray::fromStdString(
        "NOTIFY sip:201@pbx.test SIP/2.0\r\nVia: SIP/2.0/WS 127.0.0.1;branch=z9hG4bKn" + n +
        "\r\nFrom: <sip:202@pbx.test>;tag=srv\r\nTo: <sip:201@pbx.test>;tag=" +
        std::string(subscribe.from()->tag()) + "\r\nCall-ID: " + std::string(subscribe.callId()) +
        "\r\nCSeq: " + n +
        " NOTIFY\r\nEvent: presence\r\nSubscription-State: active;expires=600\r\n"
        "Content-Type: application/pidf+xml\r\nContent-Length: " +
        std::to_string(body.size()) + "\r\n\r\n" + body);
}

std::string sectionsOffer(int sections, const std::string& fingerprint) {
    // One "00" and 31 times ":A5" give the 32 bytes of a SHA-256 digest.
    std::string usable = "a=fingerprint:sha-256 00";
    for (int i = 1; i < 32; ++i)
        usable += ":A5";
    usable += "\r\n";
    std::string sdp = "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=-\r\nt=0 0\r\n";
    for (int i = 0; i < sections; ++i)
        sdp += "m=audio 9 UDP/TLS/RTP/SAVPF 111\r\nc=IN IP4 0.0.0.0\r\n"
               "a=rtpmap:111 opus/48000/2\r\na=mid:" +
               std::to_string(i) + "\r\na=ice-ufrag:uf" + std::to_string(i) +
               "\r\na=ice-pwd:0123456789abcdefghijkl\r\n" +
               (fingerprint.empty() ? usable : fingerprint) + "a=setup:actpass\r\n";
    return sdp;
}

} // namespace zadi::hostile
