// Calls across a dropped connection: media stays up, the dialog is re-targeted by a re-INVITE
// over the new connection once the line is registered again, requests under way fail without
// harming the call, and a hang-up or cancel made while the line is down goes out (within limits)
// once it is back.

#include "call_fixture.h"

#include <algorithm>

using namespace zadi::sip;
using namespace zadi::sip::test;
namespace media = zadi::media;

namespace {

using namespace std::chrono_literals;

// Splits a reconnection into its two steps, the connection opening and the registration being
// answered, so that tests can check what goes out between them.
class ReconnectTest : public CallFixture {
protected:
    // The user agent's next attempt to connect succeeds (the first wait after a drop is 2 to
    // 4 s); the REGISTER it then sends stays unanswered.
    void reconnect() {
        // Advancing by 4 s covers the longest first wait. The assertion catches an attempt that
        // came too early, too late or twice; if it fails it leaves just this helper, and the test
        // goes on without a connection.
        const int opens = transport->opens;
        clock.advance(4s);
        ASSERT_EQ(transport->opens, opens + 1);
        transport->accept();
    }
    // Answers the newest REGISTER, so reconnect() has to run first; otherwise the reply would
    // belong to a registration made before the drop.
    void reregister() { transport->deliver(registerOk(lastSent("REGISTER"))); }

    static std::string directionOf(const Message& m) {
        return std::string(media::sdp::directionName(media::sdp::direction(m.body())));
    }
};

TEST_F(ReconnectTest, CallKeepsItsMediaAndIsReInvitedOverTheNewConnectionOnceRegistered) {
    Call* call = confirmedOutgoing();
    const Message invite = lastSent("INVITE");
    const std::size_t eventsBefore = events.size();

    // The media runs apart from the signalling connection, so the drop must neither close it nor
    // produce an event.
    transport->drop();
    EXPECT_TRUE(call->isEstablished());
    EXPECT_FALSE(mediaOf().closed);
    EXPECT_EQ(events.size(), eventsBefore);

    reconnect();
    EXPECT_EQ(countSent("INVITE"), 1u) << "not before the registrar knows the new connection";
    reregister();
    ASSERT_EQ(countSent("INVITE"), 2u);
    const Message reinvite = lastSent("INVITE");
    // Same Call-ID, same two tags and a higher CSeq: this is what makes the far end treat the
    // INVITE as a change to the running call and not as a new one.
    EXPECT_EQ(reinvite.callId(), invite.callId());
    EXPECT_EQ(reinvite.from()->tag(), invite.from()->tag());
    EXPECT_EQ(reinvite.to()->tag(), "far9");
    EXPECT_GT(reinvite.cseq()->number, invite.cseq()->number);
    EXPECT_EQ(reinvite.requestUri(), "sip:202@192.0.2.9:5060");
    EXPECT_EQ(reinvite.headerValues("Route").size(), 2u);
    EXPECT_EQ(reinvite.contacts()->contacts.front().uri.toString(),
              invite.contacts()->contacts.front().uri.toString());
    EXPECT_EQ(directionOf(reinvite), "sendrecv");

    transport->deliver(farAnswer(reinvite, 200, farSdp("sendrecv", 2)));
    EXPECT_EQ(lastSent("ACK").cseq()->number, reinvite.cseq()->number);
    EXPECT_EQ(events.size(), eventsBefore) << "re-targeting is no hold, unhold or other event";

    // The far end reaches us again.
    transport->deliver(inDialog(call, "BYE", 30));
    EXPECT_EQ(lastSent("BYE", true).statusCode(), 200);
    EXPECT_EQ(events.back().state, CallState::Ended);
    EXPECT_EQ(events.back().originator, Originator::Remote);
}

TEST_F(ReconnectTest, HeldCallStaysHeldAndAFailedRegistrationStillReTargets) {
    Call* call = confirmedOutgoing();
    ASSERT_TRUE(call->hold());
    // The far end's recvonly is the counterpart of our sendonly. The hold counts as done once this
    // answer has arrived.
    transport->deliver(farAnswer(lastSent("INVITE"), 200, farSdp("recvonly", 2)));
    ASSERT_TRUE(call->isOnHoldLocally());

    transport->drop();
    reconnect();
    // A refused registration also ends the wait. The INVITEs are then three: the call itself, the
    // hold and the re-targeting, and the last one still says sendonly so as not to resume the call
    // by accident.
    transport->deliver(reply(lastSent("REGISTER"), 403));
    ASSERT_EQ(countSent("INVITE"), 3u);
    EXPECT_EQ(directionOf(lastSent("INVITE")), "sendonly");
    EXPECT_TRUE(call->isOnHoldLocally());
}

TEST_F(ReconnectTest, RequestsUnderWayFailWithoutHarmingTheCall) {
    Call* call = confirmedOutgoing();
    std::vector<std::pair<int, bool>> progress;
    QObject::connect(call, &Call::transferProgress,
                     [&](int status, bool final) { progress.emplace_back(status, final); });
    // The hold's re-INVITE is left unanswered, so the drop hits it half-way and the media
    // direction has to go back to what it was.
    ASSERT_TRUE(call->hold());
    const std::size_t eventsBefore = events.size();
    transport->drop();
    EXPECT_EQ(events.size(), eventsBefore) << "the hold never happened";
    EXPECT_FALSE(call->isOnHoldLocally());
    EXPECT_EQ(mediaOf().direction(), media::MediaDirection::SendRecv);

    // While the line is down: a transfer fails at once, DTMF still goes in the media.
    EXPECT_TRUE(call->refer(QStringLiteral("sip:203@pbx.test")));
    // Moving the clock by zero runs what is due now without letting the wait for reconnection
    // pass.
    clock.advance(0ms);
    ASSERT_EQ(progress.size(), 1u);
    EXPECT_EQ(progress.front(), std::make_pair(503, true));
    call->sendDtmf(QStringLiteral("5"));
    EXPECT_EQ(mediaOf().dtmf, "5");
    EXPECT_TRUE(call->isEstablished());

    reconnect();
    reregister();
    // The re-targeting INVITE has to be answered first, since two INVITEs may not be under way in
    // one dialog at the same time.
    transport->deliver(farAnswer(lastSent("INVITE"), 200, farSdp("sendrecv", 2)));
    EXPECT_TRUE(call->hold()) << "hold works again once re-targeted";
}

TEST_F(ReconnectTest, HangUpWhileDisconnectedGoesOutFirstOnReconnectAndOnlyOnce) {
    Call* call = confirmedOutgoing();
    transport->drop();
    // For the user the call is over at once and the media closes. The BYE is kept until there is a
    // connection to send it on.
    call->hangup();
    EXPECT_EQ(events.back().state, CallState::Ended);
    EXPECT_EQ(events.back().originator, Originator::Local);
    EXPECT_TRUE(mediaOf().closed);
    EXPECT_EQ(countSent("BYE"), 0u);

    // The count doubles as the index of the next message: with 7 sent so far, numbered from 0,
    // message 7 is the first after reconnecting. This shows that the BYE leaves ahead of the
    // REGISTER.
    const std::size_t before = sentCount();
    reconnect();
    ASSERT_GT(sentCount(), before);
    const Message bye = transport->sentMessage(static_cast<int>(before));
    EXPECT_EQ(bye.method(), "BYE");
    EXPECT_EQ(bye.to()->tag(), "far9");
    reregister();
    EXPECT_EQ(countSent("INVITE"), 1u) << "an ended call is not re-targeted";
    transport->deliver(farAnswer(bye, 200));

    transport->drop();
    reconnect();
    EXPECT_EQ(countSent("BYE"), 1u) << "an answered BYE is not sent again";
}

TEST_F(ReconnectTest, ByeCutOffByTheDropIsRetransmittedAndAHangUpGivenUpAfter32Seconds) {
    Call* first = confirmedOutgoing();
    first->hangup();
    const Message bye = lastSent("BYE");
    // The BYE had gone out but had no answer yet, so nobody here can tell whether the far end saw
    // it. It is therefore sent again unchanged.
    transport->drop();
    reconnect();
    ASSERT_EQ(countSent("BYE"), 2u);
    EXPECT_EQ(lastSent("BYE").topVia()->branch(), bye.topVia()->branch())
        << "the same request again: a retransmission for a far end that saw it";
    // A 481 says that the far end no longer knows the call, which settles the BYE as well as a 200
    // would.
    transport->deliver(farAnswer(lastSent("BYE"), 481));
    reregister();

    // The first call used up two BYEs. The count is still 2 at the end, so the one for this call
    // was never sent.
    Call* second = confirmedOutgoing();
    transport->drop();
    second->hangup();
    clock.advance(33s); // reconnection attempts go unanswered meanwhile
    transport->accept();
    EXPECT_EQ(countSent("BYE"), 2u);
    // The log line tells a BYE dropped on purpose after its time limit from one that was merely
    // forgotten.
    EXPECT_TRUE(std::any_of(log->lines.begin(), log->lines.end(), [](const QString& line) {
        return line.contains(QStringLiteral("BYE given up"));
    }));
}

TEST_F(ReconnectTest, RingingCallCutOffByTheDropFailsAndIsCancelledOnReconnect) {
    ua->call(QStringLiteral("202"), {});
    const Message invite = lastSent("INVITE");
    // The 180 matters: with a provisional response received, a CANCEL is allowed, and it can go
    // out right after reconnecting.
    transport->deliver(farAnswer(invite, 180));
    transport->drop();
    ASSERT_EQ(events.back().state, CallState::Failed);
    EXPECT_TRUE(mediaOf().closed);

    const std::size_t before = sentCount();
    reconnect();
    ASSERT_GT(sentCount(), before);
    const Message cancel = transport->sentMessage(static_cast<int>(before));
    EXPECT_EQ(cancel.method(), "CANCEL");
    // The branch and CSeq number of the INVITE sent over the old connection are what let the far
    // end match the CANCEL to it.
    EXPECT_EQ(cancel.topVia()->branch(), invite.topVia()->branch());
    EXPECT_EQ(cancel.cseq()->number, invite.cseq()->number);
}

} // namespace
