/*
 * Drives the caller's side of a call: ua->call() sends an INVITE through the fake transport, and
 * the test answers it with responses built from that very message. Checks then cover the requests
 * that follow (ACK, CANCEL, BYE), the sequence of call states and the state of the fake media
 * session. A response has to be built from the INVITE it answers, so tests keep a copy before more
 * requests go out. Failure cases also check that the far end is left with no open dialog.
 */
#include "call_fixture.h"

using namespace zadi::sip;
using namespace zadi::sip::test;

namespace {

using OutgoingCallTest = CallFixture;

TEST_F(OutgoingCallTest, AnsweredCallGoesThroughEveryStateAndIsAcknowledgedAlongItsRoute) {
    Call* call = ua->call(QStringLiteral(" 202 "), {});
    ASSERT_NE(call, nullptr);
    const Message invite = lastSent("INVITE");
    EXPECT_EQ(invite.requestUri(), "sip:202@pbx.test");
    EXPECT_EQ(invite.header("Content-Type"), "application/sdp");
    EXPECT_TRUE(invite.body().starts_with("v=0"));
    // The same methods an answer to OPTIONS lists, MESSAGE among them.
    const auto allow = invite.headerValues("Allow");
    EXPECT_NE(std::find(allow.begin(), allow.end(), "MESSAGE"), allow.end());
    EXPECT_NE(std::find(allow.begin(), allow.end(), "REFER"), allow.end());
    EXPECT_EQ(call->direction(), CallDirection::Outgoing);
    EXPECT_EQ(call->id(), call->sipCallId() + call->localTag());
    EXPECT_EQ(call->remoteUser(), "202");

    transport->deliver(farAnswer(invite, 100));
    transport->deliver(farAnswer(invite, 180));
    transport->deliver(farAnswer(invite, 200, farSdp()));
    EXPECT_EQ(states(), (std::vector<CallState>{CallState::CallInitiation, CallState::Connecting,
                                                CallState::Progress, CallState::Accepted,
                                                CallState::Confirmed}));
    EXPECT_EQ(events[2].originator, Originator::Remote);
    EXPECT_EQ(events[2].status, 180);
    EXPECT_EQ(call->remoteTag(), "far9");

    // The ACK for a 2xx is a transaction of its own: it has a new branch but the INVITE's CSeq
    // number. It goes to the far end's contact address, not to the dialled URI, by way of the two
    // proxies in the route set.
    const Message ack = lastSent("ACK");
    EXPECT_EQ(ack.requestUri(), "sip:202@192.0.2.9:5060");
    EXPECT_EQ(ack.cseq()->number, invite.cseq()->number);
    EXPECT_NE(ack.topVia()->branch(), invite.topVia()->branch());
    const auto routes = ack.headerValues("Route");
    ASSERT_EQ(routes.size(), 2u);
    EXPECT_EQ(routes[0], "<sip:proxy1.test;lr>");
    EXPECT_EQ(mediaOf().remoteDescriptions, std::vector<std::string>{farSdp()});

    // Every retransmitted 2xx is acknowledged again.
    transport->deliver(farAnswer(invite, 200, farSdp()));
    EXPECT_EQ(countSent("ACK"), 2u);

    // Confirmed ends the signalling part. Stream is reported when the media session itself says it
    // is connected.
    emit mediaOf().connected();
    EXPECT_EQ(events.back().state, CallState::Stream);
}

TEST_F(OutgoingCallTest, ChallengeIsAnsweredOnceThenTheFailureEndsTheCall) {
    Call* call = ua->call(QStringLiteral("202"), {});
    ASSERT_NE(call, nullptr);
    // The retry is a new request with credentials, so its CSeq rises to 2. A second 407 means the
    // credentials were refused; the INVITE count staying at 2 shows that there is no endless loop.
    transport->deliver(challenge(lastSent("INVITE"), 407));
    const Message retry = lastSent("INVITE");
    EXPECT_TRUE(retry.hasHeader("Proxy-Authorization"));
    EXPECT_EQ(retry.cseq()->number, 2u);
    EXPECT_EQ(countSent("ACK"), 1u) << "the 407 is acknowledged";
    transport->deliver(challenge(retry, 407));
    EXPECT_EQ(countSent("INVITE"), 2u);
    ASSERT_EQ(events.back().state, CallState::Failed);
    EXPECT_EQ(events.back().status, 407);
}

TEST_F(OutgoingCallTest, FinalFailureIsReportedWithItsStatusAndAcknowledgedInItsTransaction) {
    ua->call(QStringLiteral("202"), {});
    const Message invite = lastSent("INVITE");
    transport->deliver(farAnswer(invite, 486));
    ASSERT_EQ(events.back().state, CallState::Failed);
    EXPECT_EQ(events.back().originator, Originator::Remote);
    EXPECT_EQ(events.back().cause, "486 Busy Here");
    EXPECT_EQ(events.back().status, 486);
    const Message ack = lastSent("ACK");
    // Unlike the ACK for a 2xx, this one belongs to the INVITE's transaction, so it reuses the
    // branch. It also takes the To tag from the 486, which the INVITE did not have.
    EXPECT_EQ(ack.topVia()->branch(), invite.topVia()->branch());
    EXPECT_EQ(ack.to()->tag(), "far9");
    EXPECT_TRUE(mediaOf().closed);
}

TEST_F(OutgoingCallTest, HangingUpWhileRingingCancelsAndA200CrossingTheCancelGetsAckAndBye) {
    Call* call = ua->call(QStringLiteral("202"), {});
    const Message invite = lastSent("INVITE");
    // SIP forbids a CANCEL before a provisional response has arrived, so the hang-up is remembered
    // and the 180 below releases it.
    call->hangup();
    EXPECT_EQ(countSent("CANCEL"), 0u) << "no CANCEL before a provisional response";
    transport->deliver(farAnswer(invite, 180));
    const Message cancel = lastSent("CANCEL");
    EXPECT_EQ(cancel.topVia()->branch(), invite.topVia()->branch());
    EXPECT_EQ(cancel.cseq()->number, invite.cseq()->number);
    transport->deliver(farAnswer(cancel, 200));
    // The far end answered before the CANCEL reached it, so a dialog now exists there. It needs an
    // ACK to stop the 200 being repeated and a BYE to end it, while the user still sees a
    // cancelled call, Failed and not Ended.
    transport->deliver(farAnswer(invite, 200, farSdp()));
    EXPECT_EQ(countSent("ACK"), 1u);
    EXPECT_EQ(countSent("BYE"), 1u);
    ASSERT_EQ(events.back().state, CallState::Failed);
    EXPECT_EQ(events.back().originator, Originator::Local);
    EXPECT_EQ(events.back().cause, "Canceled");
    EXPECT_TRUE(call->isEnded());
}

TEST_F(OutgoingCallTest, CancelledCallEndsWith487) {
    Call* call = ua->call(QStringLiteral("202"), {});
    const Message invite = lastSent("INVITE");
    transport->deliver(farAnswer(invite, 183, farSdp()));
    call->hangup();
    // The 487 closes the INVITE without creating a confirmed dialog, so a BYE would have nothing
    // to end.
    transport->deliver(farAnswer(invite, 487));
    EXPECT_EQ(events.back().state, CallState::Failed);
    EXPECT_EQ(events.back().cause, "Canceled");
    EXPECT_EQ(countSent("BYE"), 0u);
}

TEST_F(OutgoingCallTest, EarlyMediaAnswerIsAppliedOnce) {
    Call* call = ua->call(QStringLiteral("202"), {});
    const Message invite = lastSent("INVITE");
    // The 183 already brings the answer. The 200 repeats the same SDP, and setting it a second
    // time would be an answer without an offer.
    transport->deliver(farAnswer(invite, 183, farSdp()));
    transport->deliver(farAnswer(invite, 200, farSdp()));
    EXPECT_TRUE(call->isEstablished());
    EXPECT_EQ(mediaOf().remoteDescriptions.size(), 1u);
}

TEST_F(OutgoingCallTest, AnswerTheMediaRefusesEndsTheCallAsFailedWithBye) {
    ua->call(QStringLiteral("202"), {});
    // Set after call(), so that our offer is made normally and the failure comes from applying the
    // far end's answer.
    mediaOf().failNegotiation = true;
    transport->deliver(farAnswer(lastSent("INVITE"), 200, farSdp()));
    // The 200 has established the call at the far end even though our media refused it, so it has
    // to be acknowledged first and then ended.
    EXPECT_EQ(countSent("ACK"), 1u);
    EXPECT_EQ(countSent("BYE"), 1u);
    EXPECT_EQ(events.back().state, CallState::Failed);
    EXPECT_TRUE(events.back().cause.startsWith("Bad Media Description"));
}

TEST_F(OutgoingCallTest, BrokenMediaEndsAnEstablishedCallAsFailed) {
    Call* call = confirmedOutgoing();
    // The session's error text becomes the cause of the call's end, and the far end is told with a
    // BYE because signalling still works.
    emit mediaOf().failed(QStringLiteral("certificate mismatch"));
    EXPECT_EQ(countSent("BYE"), 1u);
    EXPECT_EQ(events.back().state, CallState::Failed);
    EXPECT_EQ(events.back().cause, "certificate mismatch");
    EXPECT_TRUE(call->isEnded());
}

TEST_F(OutgoingCallTest, NoCallWithoutConnectionUsableTargetOrMedia) {
    // A tel URI and a blank target give a null pointer while the line is still up. The next
    // attempt has a good target but no connection. The empty event list at the end shows that none
    // of the three was announced as a call.
    EXPECT_EQ(ua->call(QStringLiteral("tel:+5511"), {}), nullptr);
    EXPECT_EQ(ua->call(QStringLiteral("  "), {}), nullptr);
    transport->drop();
    const std::size_t before = sentCount();
    EXPECT_EQ(ua->call(QStringLiteral("202"), {}), nullptr);
    EXPECT_EQ(sentCount(), before);
    EXPECT_TRUE(events.empty());
}

TEST_F(OutgoingCallTest, ConnectionLossFailsAPendingCall) {
    ua->call(QStringLiteral("202"), {});
    // No response can arrive any more, so the call fails on the spot with a status of 503 made up
    // locally.
    transport->drop();
    ASSERT_EQ(events.back().state, CallState::Failed);
    EXPECT_EQ(events.back().status, 503);
}

} // namespace
