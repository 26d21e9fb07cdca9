/*
 * Drives a real UserAgent and its calls from both ends without a network. Setup builds on
 * UaFixture, hooks in fake media and the event recorder, then registers the line. A test acts on a
 * Call, picks what was sent with lastSent or countSent, and feeds a reply from farAnswer, or a new
 * request from incomingInvite or inDialog, back through the transport. Each reply is derived from
 * the message actually sent, so tags, Call-ID and CSeq match the running dialog.
 */
#pragma once
// A registered line on the fake transport with fake media, every call event recorded, and the
// far end's messages (answers to our requests, requests of its own) built from what we sent.

#include "fake_media_session.h"
#include "media/audio_constraints.h"
#include "sip/call/call.h"
#include "ua/ua_fixture.h"

#include <QPointer>

namespace zadi::sip::test {

// A well-formed SHA-256 fingerprint value (32 hex pairs), as a far end's description carries it.
inline std::string farFingerprint() {
    std::string value = "sha-256 AB";
    for (int i = 1; i < 32; ++i)
        value += ":CD";
    return value;
}

// The version goes into the o= line. A call that receives an offer with the version it already
// knows takes it as a refresh, so a test that means a real change has to raise it.
inline std::string farSdp(const std::string& direction = "sendrecv", int version = 1) {
    return "v=0\r\no=far 7 " + std::to_string(version) +
           " IN IP4 192.0.2.9\r\ns=-\r\nc=IN IP4 192.0.2.9\r\nt=0 0\r\n"
           "m=audio 30000 UDP/TLS/RTP/SAVPF 0 101\r\na=rtpmap:0 PCMU/8000\r\n"
           "a=fingerprint:" +
           farFingerprint() + "\r\na=" + direction + "\r\n";
}

// The media direction a message's description asks for ("sendonly", ...).
inline std::string directionOf(const Message& m) {
    return std::string(media::sdp::directionName(media::sdp::direction(m.body())));
}

// A copy of the event's fields, so tests can look at them after the signal has returned.
struct SeenEvent {
    CallState state;
    Originator originator;
    QString cause;
    int status;
};

class CallFixture : public UaFixture {
protected:
    void SetUp() override {
        // The base setup has to come first, because the lines below already use ua.
        UaFixture::SetUp();
        ua->setMediaFactory([this](const media::AudioConstraints& c) {
            auto session = std::make_unique<FakeMediaSession>();
            // The call owns the session; only a raw pointer stays here, valid as long as the call
            // keeps its media.
            sessions.push_back(session.get());
            constraints.push_back(c);
            return session;
        });
        QObject::connect(ua.get(), &UserAgent::newCall, [this](Call* call) {
            calls.emplace_back(call);
            QObject::connect(call, &Call::event, [this, call](const CallEvent& e) {
                // Recorded before the hook runs, so onEvent already finds the current event at the
                // back of the list.
                events.push_back({e.state, e.originator, e.cause, e.statusCode});
                if (onEvent)
                    onEvent(call, e);
            });
        });
        // Comes last, so the media factory and the recorder are in place before the line can make
        // or take a call.
        startRegistered();
    }

    std::vector<CallState> states() const {
        std::vector<CallState> out;
        for (const auto& e : events)
            out.push_back(e.state);
        return out;
    }
    // The last message sent with `method` (a request) or answering it (a response to it).
    Message lastSent(std::string_view method, bool response = false) const {
        for (auto it = transport->sent.rbegin(); it != transport->sent.rend(); ++it) {
            auto m = parseMessage(*it);
            // A response has no method of its own, so the CSeq method is compared for both kinds.
            // An ACK carries "ACK" there and is never mistaken for the INVITE it confirms.
            if (m && m->isResponse() == response && m->cseq()->method == method)
                return *m;
        }
        // Marks the test as failed but does not stop it; the caller goes on with an empty message.
        ADD_FAILURE() << "nothing sent for " << method;
        return {};
    }
    // With status 0 it counts requests of the method, otherwise responses to it with that status:
    // countSent("BYE") counts our BYEs, countSent("INVITE", 200) our 200 answers to INVITEs.
    std::size_t countSent(std::string_view method, int status = 0) const {
        std::size_t n = 0;
        for (const auto& wire : transport->sent) {
            auto m = parseMessage(wire);
            if (m && m->cseq()->method == method &&
                (status ? m->statusCode() == status : m->isRequest()))
                ++n;
        }
        return n;
    }

    // The far end answers `request` with `code`, its tag "far9", its Contact and a route.
    static Message farAnswer(const Message& request, int code, const std::string& sdp = {}) {
        Message response = responseTo(request, code);
        // Only the first INVITE lacks a To tag and gets "far9"; a re-INVITE already carries the
        // dialog's tag, which must stay the same.
        if (request.to()->tag().empty()) {
            NameAddr to = *request.to();
            to.params.set("tag", "far9");
            response.setHeader("To", to.toString());
        }
        // 100 is left out because it sets up no dialog. From 101 to 299 the Contact becomes the
        // target of our later requests, such as the re-INVITE for a hold.
        if (code > 100 && code < 300 && request.method() == "INVITE") {
            response.addHeader("Contact", "<sip:202@192.0.2.9:5060>");
            response.addHeader("Record-Route", "<sip:proxy2.test;lr>, <sip:proxy1.test;lr>");
        }
        if (!sdp.empty())
            response.setBody(sdp, "application/sdp");
        return response;
    }

    // Places a call to 202 and has it answered and confirmed.
    Call* confirmedOutgoing() {
        Call* call = ua->call(QStringLiteral("202"), {});
        EXPECT_NE(call, nullptr);
        // The INVITE is already out here, without running the event loop, because the fake media's
        // offer completes at once.
        transport->deliver(farAnswer(lastSent("INVITE"), 180));
        transport->deliver(farAnswer(lastSent("INVITE"), 200, farSdp()));
        EXPECT_TRUE(call->isEstablished());
        return call;
    }

    // An INVITE from 202 as the proxy delivers it.
    static std::string incomingInvite(const std::string& body = farSdp(),
                                      const std::string& extra = {},
                                      const std::string& callId = "in-call-1") {
        // The Call-ID also forms the Via branch, so a second incoming call needs its own callId.
        // Each header line in `extra` must end with CRLF. The CSeq starts at 10: the ACK repeats
        // it, and later requests in the dialog need higher numbers.
        std::string wire = "INVITE sip:abc@xyz.invalid;transport=ws SIP/2.0\r\n"
                           "Via: SIP/2.0/WSS 127.0.0.1:8443;branch=z9hG4bK" +
                           callId +
                           "\r\n"
                           "Record-Route: <sip:127.0.0.1:8443;transport=ws;lr>\r\n"
                           "Max-Forwards: 69\r\n"
                           "To: <sip:201@pbx.test>\r\n"
                           "From: \"Bruno Lima\" <sip:202@pbx.test>;tag=callerTag\r\n"
                           "Call-ID: " +
                           callId +
                           "\r\n"
                           "CSeq: 10 INVITE\r\n"
                           "Contact: <sip:202@192.0.2.9:5060;transport=ws>\r\n" +
                           extra;
        if (!body.empty())
            wire += "Content-Type: application/sdp\r\n";
        return wire + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    }

    // A request of the far end (202) inside the dialog of `call`.
    std::string inDialog(Call* call, const std::string& method, int cseq,
                         const std::string& extra = {}, const std::string& body = {},
                         const std::string& type = "application/sdp") {
        // Seen from the far end the roles are swapped: its tag goes into From and ours into To.
        const std::string farTag = call->remoteTag().toStdString();
        std::string wire = method +
                           " sip:abc@xyz.invalid;transport=ws SIP/2.0\r\n"
                           "Via: SIP/2.0/WSS 127.0.0.1:8443;branch=z9hG4bKfar" +
                           std::to_string(++farBranch) +
                           "\r\n"
                           "Max-Forwards: 69\r\n"
                           "To: <sip:201@pbx.test>;tag=" +
                           call->localTag().toStdString() +
                           "\r\n"
                           "From: <sip:202@pbx.test>;tag=" +
                           farTag +
                           "\r\n"
                           "Call-ID: " +
                           call->sipCallId().toStdString() +
                           "\r\n"
                           "CSeq: " +
                           std::to_string(cseq) + " " + method + "\r\n" + extra;
        if (!body.empty())
            wire += "Content-Type: " + type + "\r\n";
        return wire + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    }

    FakeMediaSession& mediaOf(std::size_t index = 0) { return *sessions.at(index); }

    std::vector<FakeMediaSession*> sessions;
    std::vector<media::AudioConstraints> constraints;
    // A QPointer turns null when its call is deleted, so a test can tell that a call is gone.
    std::vector<QPointer<Call>> calls;
    std::vector<SeenEvent> events;
    std::function<void(Call*, const CallEvent&)> onEvent;
    int farBranch = 0;
};

} // namespace zadi::sip::test
