/*
 * Drives the callee's side of a call by feeding raw SIP text into a fake transport and checking
 * the replies, the reported call states and what reached the fake media session. A test delivers
 * an INVITE, finds the resulting call in the fixture's list, acts on it and reads back the last
 * response sent. The fixture holds the shared state: calls, events, media sessions, constraints
 * and a hand-moved clock. Order matters, since an ACK or BYE is built from a call that has to
 * exist already.
 */
#include "call_fixture.h"

using namespace zadi::sip;
using namespace zadi::sip::test;
namespace media = zadi::media;

namespace {

using namespace std::chrono_literals;

using IncomingCallTest = CallFixture;

TEST_F(IncomingCallTest, RingsAnswersAndIsConfirmedByTheAck) {
    transport->deliver(incomingInvite());
    ASSERT_EQ(calls.size(), 1u);
    Call* call = calls[0];
    EXPECT_EQ(call->direction(), CallDirection::Incoming);
    EXPECT_EQ(call->remoteDisplayName(), "Bruno Lima");
    EXPECT_EQ(call->remoteUser(), "202");
    EXPECT_EQ(countSent("INVITE", 100), 1u);
    const Message ringing = lastSent("INVITE", true);
    EXPECT_EQ(ringing.statusCode(), 180);
    EXPECT_EQ(ringing.to()->tag(), call->localTag().toStdString());
    EXPECT_EQ(states(), (std::vector<CallState>{CallState::CallInitiation, CallState::Progress}));
    EXPECT_EQ(events[0].originator, Originator::Remote);

    // The device chosen when answering has to reach the media factory, so it is looked up in the
    // constraints of the newest session.
    media::AudioConstraints devices;
    devices.captureDevice = "mic2";
    call->answer(devices);
    EXPECT_EQ(constraints.back().captureDevice, "mic2");
    const Message ok = lastSent("INVITE", true);
    EXPECT_EQ(ok.statusCode(), 200);
    EXPECT_EQ(ok.header("Content-Type"), "application/sdp");
    // A callee copies Record-Route into its 200. Without it the caller would not learn the route
    // that later requests of the dialog have to take.
    EXPECT_EQ(ok.headerValues("Record-Route").size(), 1u);
    EXPECT_TRUE(ok.hasHeader("Contact"));
    EXPECT_EQ(mediaOf().remoteDescriptions, std::vector<std::string>{farSdp()});
    EXPECT_EQ(events.back().state, CallState::Accepted);

    // The ACK repeats the INVITE's CSeq number, 10, and the BYE below takes 11, because a new
    // request within a dialog needs a higher number.
    transport->deliver(inDialog(call, "ACK", 10));
    EXPECT_EQ(events.back().state, CallState::Confirmed);
    EXPECT_TRUE(call->isEstablished());

    transport->deliver(inDialog(call, "BYE", 11));
    EXPECT_EQ(lastSent("BYE", true).statusCode(), 200);
    EXPECT_EQ(events.back().state, CallState::Ended);
    EXPECT_EQ(events.back().originator, Originator::Remote);
}

TEST_F(IncomingCallTest, UnansweredCallIsRejectedWith480) {
    transport->deliver(incomingInvite());
    // The same hangup() that sends a BYE on an answered call has to become a final response to the
    // INVITE here, as no dialog has been confirmed yet.
    calls[0]->hangup();
    EXPECT_EQ(lastSent("INVITE", true).statusCode(), 480);
    EXPECT_EQ(events.back().state, CallState::Failed);
    EXPECT_EQ(events.back().originator, Originator::Local);
    EXPECT_TRUE(sessions.empty()) << "no media for a call never answered";
}

TEST_F(IncomingCallTest, CallerCancelGives200And487AndFailedByRemote) {
    transport->deliver(incomingInvite());
    // The CANCEL is made by editing the INVITE's text, so Via, tags and Call-ID stay equal. INVITE
    // and CANCEL both have 6 letters, and "CSeq: 10 INVITE" is 15 characters long, which gives the
    // two replacement lengths.
    std::string cancel = incomingInvite("");
    cancel.replace(0, 6, "CANCEL");
    cancel.replace(cancel.find("CSeq: 10 INVITE"), 15, "CSeq: 10 CANCEL");
    // A CANCEL finds its INVITE through the top Via branch. If the fixture's branch changed, the
    // checks below would fail for a misleading reason, so the test stops here first.
    ASSERT_NE(cancel.find("branch=z9hG4bKin-call-1"), std::string::npos) << "the INVITE's branch";
    transport->deliver(cancel);
    EXPECT_EQ(lastSent("CANCEL", true).statusCode(), 200);
    EXPECT_EQ(lastSent("INVITE", true).statusCode(), 487);
    EXPECT_EQ(events.back().state, CallState::Failed);
    EXPECT_EQ(events.back().originator, Originator::Remote);
    EXPECT_EQ(events.back().cause, "Canceled");
}

TEST_F(IncomingCallTest, MissingAckEndsTheCallWithByeAfter32Seconds) {
    transport->deliver(incomingInvite());
    calls[0]->answer({});
    // The limit is 64 times SIP's T1 of 500 ms, which is 32 s. Stopping at 31 s and then adding
    // one second pins it from both sides.
    clock.advance(31s);
    EXPECT_EQ(countSent("BYE"), 0u);
    clock.advance(1s);
    EXPECT_EQ(countSent("BYE"), 1u);
    EXPECT_EQ(events.back().state, CallState::Ended);
}

// `count` audio sections as a browser writes them, each with its own ICE and DTLS lines.
std::string offerWithSections(int count) {
    // The index goes into both the mid and the ufrag, so a count of 2 gives mids 0 and 1 with
    // ufrags u0 and u1, and no two sections are alike.
    std::string sdp = "v=0\r\no=far 7 1 IN IP4 192.0.2.9\r\ns=-\r\nt=0 0\r\n";
    for (int i = 0; i < count; ++i)
        sdp += "m=audio 9 UDP/TLS/RTP/SAVPF 111\r\nc=IN IP4 0.0.0.0\r\na=mid:" + std::to_string(i) +
               "\r\na=rtpmap:111 opus/48000/2\r\na=ice-ufrag:u" + std::to_string(i) +
               "\r\na=ice-pwd:pppppppppppppppppppppp\r\na=fingerprint:" + farFingerprint() +
               "\r\na=setup:actpass\r\n";
    return sdp;
}

TEST_F(IncomingCallTest, UnusableOffersAreRefused488) {
    // Offers the engine could never answer never become calls and never reach the media: no
    // audio, no usable DTLS fingerprint, no codec in common, more sections than a call needs,
    // a body past the size limit.
    const std::string pcmu = "v=0\r\nm=audio 5000 UDP/TLS/RTP/SAVPF 0\r\na=rtpmap:0 PCMU/8000\r\n";
    std::string oversized = offerWithSections(1);
    // The loop runs while the size is at or below the limit, so it ends at least one byte beyond
    // it. The filler is well-formed candidate lines, which leaves size as the reason for refusal.
    while (oversized.size() <= zadi::media::sdp::kMaxOfferBytes)
        oversized += "a=candidate:1 1 UDP 2015363327 192.0.2.9 40000 typ host\r\n";
    // Each pcmu entry adds one unusable fingerprint: an unknown hash name, a sha-256 value of 3
    // bytes instead of 32, and a hash with no value. The G722 entry carries a good fingerprint, so
    // its codec is what gets it refused.
    const std::vector<std::string> offers{
        "v=0\r\nm=video 5000 RTP/AVP 96\r\n",
        "v=0\r\nm=audio 5000 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\n",
        pcmu + "a=fingerprint:sha-999 ZZ:YY:XX\r\n",
        pcmu + "a=fingerprint:sha-256 AB:CD:EF\r\n",
        pcmu + "a=fingerprint:sha-1\r\n",
        "v=0\r\nm=audio 5000 UDP/TLS/RTP/SAVPF 9\r\na=rtpmap:9 G722/8000\r\na=fingerprint:" +
            farFingerprint() + "\r\n",
        offerWithSections(static_cast<int>(zadi::media::sdp::kMaxMediaSections) + 1),
        offerWithSections(1000),
        oversized,
    };
    int n = 0;
    for (const std::string& offer : offers) {
        // Every offer travels under its own Call-ID, bad1 to bad9, so that none is taken for a
        // repeat of the one before.
        transport->deliver(incomingInvite(offer, {}, "bad" + std::to_string(++n)));
        EXPECT_EQ(lastSent("INVITE", true).statusCode(), 488) << offer.substr(0, 300);
    }
    EXPECT_TRUE(sessions.empty());
    // Unusable fingerprints beside a usable one, and as many sections as allowed, are fine.
    transport->deliver(incomingInvite(
        pcmu + "a=fingerprint:sha-999 ZZ\r\na=fingerprint:" + farFingerprint() + "\r\n", {},
        "fine1"));
    transport->deliver(incomingInvite(
        offerWithSections(static_cast<int>(zadi::media::sdp::kMaxMediaSections)), {}, "fine2"));
    EXPECT_EQ(calls.size(), 2u);
    for (auto& call : calls)
        call->reject(486);
    // Emptying the list makes the next incoming call calls[0] again.
    calls.clear();
    // One the media cannot answer fails when answered.
    transport->deliver(incomingInvite(farSdp(), {}, "in-call-2"));
    ASSERT_EQ(calls.size(), 1u);
    sessions.clear();
    // The list keeps a plain pointer while ownership goes to the caller of the factory, so get()
    // has to come before the return. This offer passes the early checks and rings; the refusal
    // comes from the session during answer().
    ua->setMediaFactory([this](const media::AudioConstraints&) {
        auto session = std::make_unique<FakeMediaSession>();
        session->failNegotiation = true;
        sessions.push_back(session.get());
        return session;
    });
    calls[0]->answer({});
    EXPECT_EQ(lastSent("INVITE", true).statusCode(), 488);
    EXPECT_EQ(events.back().state, CallState::Failed);
}

TEST_F(IncomingCallTest, OfferlessInviteGetsOurOfferAndTheAckBringsTheAnswer) {
    // An empty body means an INVITE without SDP. The 200 then has to carry our offer, and the
    // remote description can be set no earlier than the ACK.
    transport->deliver(incomingInvite(""));
    calls[0]->answer({});
    EXPECT_EQ(lastSent("INVITE", true).statusCode(), 200);
    EXPECT_EQ(mediaOf().offers, 1);
    std::string ack = inDialog(calls[0], "ACK", 10, {}, farSdp());
    transport->deliver(ack);
    EXPECT_EQ(events.back().state, CallState::Confirmed);
    EXPECT_EQ(mediaOf().remoteDescriptions, std::vector<std::string>{farSdp()});
}

TEST_F(IncomingCallTest, EventHandlerMayRejectAtOnceAsDoNotDisturbDoes) {
    // The handler hangs up while the call is still announcing itself. The call has to notice that
    // it ended before it goes on to send 180, or the caller would see ringing after a final
    // response.
    onEvent = [](Call* call, const CallEvent& e) {
        if (e.state == CallState::CallInitiation)
            call->hangup();
    };
    transport->deliver(incomingInvite());
    EXPECT_EQ(countSent("INVITE", 180), 0u);
    EXPECT_EQ(lastSent("INVITE", true).statusCode(), 480);
    EXPECT_EQ(states(), (std::vector<CallState>{CallState::CallInitiation, CallState::Failed}));
}

TEST_F(IncomingCallTest, RetransmittedInviteMakesNoSecondCall) {
    transport->deliver(incomingInvite());
    // The second INVITE repeats the first one's Call-ID and branch, which marks it as a
    // retransmission and not as a new call.
    transport->deliver(incomingInvite());
    EXPECT_EQ(calls.size(), 1u);
}

} // namespace
