/*
 * Follows an established call through hold, crossing re-INVITEs, session timers, mute, DTMF and
 * odd requests from the far end. Tests start from confirmedOutgoing or from an answered incoming
 * INVITE, then alternate between what the call sends and what the far end delivers. Timers move
 * only through the fixture's clock, so the checks sit just before and just after a deadline. The
 * far end's CSeq numbers must rise from request to request, except for an ACK, which repeats its
 * INVITE's number.
 */
#include "call_fixture.h"

using namespace zadi::sip;
using namespace zadi::sip::test;
namespace media = zadi::media;

namespace {

using namespace std::chrono_literals;

using InDialogTest = CallFixture;

TEST_F(InDialogTest, HoldAndResumeByReinviteWithEventsWhenAnswered) {
    Call* call = confirmedOutgoing();
    ASSERT_TRUE(call->hold());
    EXPECT_FALSE(call->hold()) << "one re-INVITE at a time";
    const Message hold = lastSent("INVITE");
    EXPECT_EQ(hold.to()->tag(), "far9");
    // Requests inside the dialog go to the Contact from the far end's answer, not to the address
    // first called.
    EXPECT_EQ(hold.requestUri(), "sip:202@192.0.2.9:5060");
    EXPECT_EQ(directionOf(hold), "sendonly");
    EXPECT_NE(events.back().state, CallState::Hold) << "not before the answer";
    transport->deliver(farAnswer(hold, 200, farSdp("recvonly", 2)));
    // The ACK for a 200 must carry the CSeq number of the INVITE it confirms.
    EXPECT_EQ(lastSent("ACK").cseq()->number, hold.cseq()->number);
    EXPECT_EQ(events.back().state, CallState::Hold);
    EXPECT_EQ(events.back().originator, Originator::Local);
    EXPECT_TRUE(call->isOnHoldLocally());

    ASSERT_TRUE(call->unhold());
    const Message resume = lastSent("INVITE");
    EXPECT_EQ(directionOf(resume), "sendrecv");
    transport->deliver(farAnswer(resume, 200, farSdp("sendrecv", 3)));
    EXPECT_EQ(events.back().state, CallState::Unhold);
    EXPECT_FALSE(call->isOnHoldLocally());
}

TEST_F(InDialogTest, HoldWhileTheFarEndHoldsUsOffersInactive) {
    Call* call = confirmedOutgoing();
    transport->deliver(inDialog(call, "INVITE", 20, {}, farSdp("sendonly", 2)));
    ASSERT_TRUE(call->hold());
    // The far end's hold has already stopped our sending, and ours stops the receiving too, so no
    // direction is left.
    EXPECT_EQ(directionOf(lastSent("INVITE")), "inactive");
}

TEST_F(InDialogTest, FarEndHoldIsReadFromItsOfferAndRefreshesMakeNoEvent) {
    Call* call = confirmedOutgoing();
    const std::size_t before = events.size();
    transport->deliver(inDialog(call, "INVITE", 20, {}, farSdp("sendonly", 2)));
    EXPECT_EQ(lastSent("INVITE", true).statusCode(), 200);
    EXPECT_EQ(directionOf(lastSent("INVITE", true)), "recvonly");
    // One event only, for the change of direction; the count is compared with `before` because
    // setting up the call recorded events as well.
    ASSERT_EQ(events.size(), before + 1);
    EXPECT_EQ(events.back().state, CallState::Hold);
    EXPECT_EQ(events.back().originator, Originator::Remote);
    transport->deliver(inDialog(call, "ACK", 20));

    // Same session version again, and an UPDATE without body: refreshes only.
    transport->deliver(inDialog(call, "INVITE", 21, {}, farSdp("sendonly", 2)));
    transport->deliver(inDialog(call, "UPDATE", 22));
    EXPECT_EQ(lastSent("UPDATE", true).statusCode(), 200);
    EXPECT_EQ(events.size(), before + 1);

    transport->deliver(inDialog(call, "INVITE", 23, {}, farSdp("sendrecv", 3)));
    // The raised version together with "sendrecv" makes this a real change and ends the far end's
    // hold.
    EXPECT_EQ(events.back().state, CallState::Unhold);
    EXPECT_EQ(events.back().originator, Originator::Remote);
}

TEST_F(InDialogTest, GlareIsRetriedAfterTheRandomWaitOfTheCallIdOwner) {
    Call* call = confirmedOutgoing();
    ASSERT_TRUE(call->hold());
    // The far end's own re-INVITE crosses ours.
    transport->deliver(inDialog(call, "INVITE", 20, {}, farSdp("sendrecv", 2)));
    // Our own re-INVITE is still unanswered, so the far end's is refused with 491, and ours meets
    // the same refusal.
    EXPECT_EQ(lastSent("INVITE", true).statusCode(), 491);
    transport->deliver(farAnswer(lastSent("INVITE"), 491));
    // The two are the first INVITE and the hold; the 491 we sent is a response and does not count.
    EXPECT_EQ(countSent("INVITE"), 2u);
    clock.advance(2090ms);
    EXPECT_EQ(countSent("INVITE"), 2u) << "the owner of the Call-ID waits at least 2.1 s";
    // 2090 + 1910 ms make 4 s, the upper end of the random wait, so the retry must be out whatever
    // value was drawn.
    clock.advance(1910ms);
    ASSERT_EQ(countSent("INVITE"), 3u);
    transport->deliver(farAnswer(lastSent("INVITE"), 200, farSdp("recvonly", 3)));
    EXPECT_EQ(events.back().state, CallState::Hold);
}

TEST_F(InDialogTest, RefusedHoldLeavesTheCallAsItWas) {
    Call* call = confirmedOutgoing();
    ASSERT_TRUE(call->hold());
    transport->deliver(farAnswer(lastSent("INVITE"), 488));
    EXPECT_FALSE(call->isOnHoldLocally());
    EXPECT_TRUE(call->isEstablished());
    // The refusal has to undo the media direction as well, or the call would stay silent one way
    // with no hold shown.
    EXPECT_EQ(mediaOf().direction(), media::MediaDirection::SendRecv);
    EXPECT_TRUE(call->hold()) << "a new attempt is possible";
}

TEST_F(InDialogTest, SessionTimerRefreshedByUsWhenWeAreTheRefresher) {
    ua->call(QStringLiteral("202"), {});
    Message ok = farAnswer(lastSent("INVITE"), 200, farSdp());
    ok.addHeader("Session-Expires", "90;refresher=uac");
    ok.addHeader("Require", "timer");
    transport->deliver(ok);
    // We sent the INVITE, so "uac" names us, and the refresh is due at half of the 90 s: nothing
    // at 44 s, the second INVITE at 45 s.
    clock.advance(44s);
    EXPECT_EQ(countSent("INVITE"), 1u);
    clock.advance(1s);
    ASSERT_EQ(countSent("INVITE"), 2u);
    const std::size_t before = events.size();
    transport->deliver(farAnswer(lastSent("INVITE"), 200, farSdp("sendrecv", 2)));
    EXPECT_EQ(events.size(), before) << "a refresh reports nothing";
    // The answer to the refresh carried no Session-Expires, yet the next refresh still follows 45
    // s later.
    clock.advance(45s);
    EXPECT_EQ(countSent("INVITE"), 3u);
}

TEST_F(InDialogTest, SessionExpiresWithoutTheFarEndsRefreshEndsTheCall) {
    // Here the far end is the caller, so "uac" makes it the refresher and leaves us to watch the
    // deadline.
    Message invite = *parseMessage(incomingInvite(farSdp(), "Session-Expires: 90;refresher=uac\r\n"
                                                            "Supported: timer\r\n"));
    transport->deliver(invite);
    Call* call = calls.at(0);
    call->answer({});
    const Message ok = lastSent("INVITE", true);
    EXPECT_EQ(ok.header("Session-Expires"), "90;refresher=uac");
    EXPECT_EQ(ok.header("Require"), "timer");
    transport->deliver(inDialog(call, "ACK", 10));
    clock.advance(40s);
    // The far end refreshes once: the deadline starts over.
    transport->deliver(inDialog(call, "UPDATE", 11, "Session-Expires: 90;refresher=uac\r\n"));
    // The call ends 60 s after the last refresh, 30 s before the 90 s run out. Without the UPDATE
    // at 40 s the BYE would have gone out 20 s into this step.
    clock.advance(59s);
    EXPECT_EQ(countSent("BYE"), 0u);
    clock.advance(1s);
    EXPECT_EQ(countSent("BYE"), 1u);
    EXPECT_EQ(events.back().state, CallState::Ended);
}

TEST_F(InDialogTest, MuteAndDtmfGoToTheMedia) {
    Call* call = confirmedOutgoing();
    call->mute();
    call->mute();
    EXPECT_TRUE(mediaOf().muted);
    call->unmute();
    EXPECT_FALSE(mediaOf().muted);
    const auto all = states();
    // Only the last two events are compared, since setting up the call has already recorded
    // others.
    const auto tail = std::vector<CallState>(all.end() - 2, all.end());
    EXPECT_EQ(tail, (std::vector<CallState>{CallState::Muted, CallState::Unmuted}));

    // The media queues and paces the digits: they all reach it at once.
    call->sendDtmf(QStringLiteral("19#*D"));
    EXPECT_EQ(mediaOf().dtmf, "19#*D");
    EXPECT_EQ(mediaOf().dtmfDuration, 100ms);
}

TEST_F(InDialogTest, MalformedOrUnwantedRequestsAreAnsweredAndTheCallStaysUp) {
    Call* call = confirmedOutgoing();
    transport->deliver(inDialog(call, "REFER", 30));
    // The REFER names no target to transfer to, which makes it malformed.
    EXPECT_EQ(lastSent("REFER", true).statusCode(), 400);
    transport->deliver(inDialog(call, "INVITE", 31, {}, "hello", "text/plain"));
    EXPECT_EQ(lastSent("INVITE", true).statusCode(), 488);
    transport->deliver(inDialog(call, "NOTIFY", 32, "Event: dialog\r\n"));
    EXPECT_EQ(lastSent("NOTIFY", true).statusCode(), 489);
    // 29 is lower than the 32 of the NOTIFY before it, so the request is refused for its order and
    // not for its method.
    transport->deliver(inDialog(call, "INFO", 29));
    EXPECT_EQ(lastSent("INFO", true).statusCode(), 500) << "a CSeq going backwards";
    EXPECT_TRUE(call->isEstablished());
    EXPECT_EQ(countSent("BYE"), 0u);

    call->hangup();
    EXPECT_EQ(countSent("BYE"), 1u);
    // The end is reported as soon as the BYE is sent, without waiting for its answer. The call
    // object is still there afterwards, and a second hangup sends nothing.
    EXPECT_EQ(events.back().state, CallState::Ended);
    EXPECT_EQ(events.back().originator, Originator::Local);
    call->hangup();
    EXPECT_EQ(countSent("BYE"), 1u);
}

} // namespace
