// Transfers: the blind REFER, the attended one with its consultation call and Replaces, the
// wait for the far end's outcome before both calls end, and going back to the held call.

#include "sip_service_fixture.h"

namespace zadi::app::test {
namespace {

// Drives the SIP service through transfers using a fake line and fake calls, then checks what
// reached them: REFERs, hold and unhold, hangups, notices and history. Every test starts from a
// confirmed incoming call from 203, kept in held, which is the call being transferred. An attended
// transfer begins with attendedStart, which puts held on hold and places a call; the test then
// reports that call on the line as locally originated, and the service adopts it as the
// consultation. attendedComplete or attendedCancel follows. Events arrive in the order the test
// reports them, and timeouts pass through clock.advance, so the order of these lines is the
// scenario itself.
class TransferTest : public SipServiceTest {
protected:
    // The base SetUp comes first because registeredLine() builds on it. The call passes through
    // CallInitiation and Confirmed, so tests begin with a connected current call whose duration
    // already counts from this instant.
    void SetUp() override {
        SipServiceTest::SetUp();
        line = &registeredLine();
        held = incoming("held-1", "Maria", "203");
        line->reportCall(held, CallState::CallInitiation);
        line->reportCall(held, CallState::Confirmed);
    }
    // Starts an attended transfer to `target` and lets the consultation call answer.
    std::shared_ptr<FakeCall> consult(const QString& target) {
        wait(service->attendedStart(target));
        // The identifier is the call id with the local tag appended: "cid-9" followed by "loc-7".
        // The service has to cut the tag off again to fill Replaces, so the id and localTag_ must
        // be changed together.
        auto call = outgoing("cid-9loc-7", target);
        call->localTag_ = "loc-7";
        call->remoteTag_ = "rem-3";
        // Only CallInitiation is reported, so the consultation is still calling when this returns;
        // a test that needs it connected reports Confirmed itself. The Local originator matters,
        // because a call from outside is not taken as the consultation.
        line->reportCall(call, CallState::CallInitiation, sip::Originator::Local);
        return call;
    }
    // Not owned: it points at the line returned by the fixture.
    FakeLine* line = nullptr;
    std::shared_ptr<FakeCall> held;
};

TEST_F(TransferTest, BlindTransferRefersTheCurrentCall) {
    service->transferBlind(" 202 ");
    service->transferBlind("  ");
    ASSERT_EQ(held->refers.size(), 1u);
    EXPECT_EQ(held->refers.front().target, "sip:202@pbx.test");
    EXPECT_FALSE(held->refers.front().replaces);
}

struct TransferTargetCase {
    const char* name;
    const char* typed;
    const char* address; // "" when the text is no address to transfer to
};

class TransferTargets : public TransferTest,
                        public ::testing::WithParamInterface<TransferTargetCase> {};

// Feeds the same text to the blind and the attended transfer, so both must accept, reject and
// complete a target alike.
TEST_P(TransferTargets, FollowTheRuleOfCalls) {
    const QString address = QString::fromUtf8(GetParam().address);
    service->transferBlind(QString::fromUtf8(GetParam().typed));
    wait(service->attendedStart(QString::fromUtf8(GetParam().typed)));
    if (address.isEmpty()) {
        EXPECT_TRUE(held->refers.empty());
        EXPECT_EQ(line->placed.size(), 0);
        EXPECT_TRUE(held->ops.isEmpty()) << "nothing held for a consultation that cannot be placed";
        // One notice from the blind attempt and one from the attended attempt.
        EXPECT_EQ(notices.size(), 2);
        return;
    }
    // This first REFER is the blind one. Sending it leaves the call current, which is why
    // attendedStart could still place a consultation from it.
    ASSERT_EQ(held->refers.size(), 1u);
    EXPECT_EQ(held->refers.front().target, address);
    EXPECT_EQ(line->placed, QStringList{address});
    // The number "x" differs from the typed target on purpose: the second REFER must carry the
    // address given to attendedStart, not one read from the consultation call.
    auto call = outgoing("cid-1loc-1", "x");
    call->localTag_ = "loc-1";
    line->reportCall(call, CallState::CallInitiation, sip::Originator::Local);
    line->reportCall(call, CallState::Confirmed);
    service->attendedComplete();
    ASSERT_EQ(held->refers.size(), 2u);
    EXPECT_EQ(held->refers.back().target, address);
    EXPECT_TRUE(held->refers.back().replaces);
}

// A bare extension gets the host of the account, while user@host keeps its own, even a foreign one
// such as other.test. Outer blanks are trimmed, but a blank inside or angle brackets make the text
// unusable, marked by the empty address.
INSTANTIATE_TEST_SUITE_P(
    Cases, TransferTargets,
    ::testing::Values(TransferTargetCase{"extension", " 204 ", "sip:204@pbx.test"},
                      TransferTargetCase{"userAtHost", "204@pbx.test", "sip:204@pbx.test"},
                      TransferTargetCase{"userAtHostWithBlanks", " 300@other.test ",
                                         "sip:300@other.test"},
                      TransferTargetCase{"sipUri", "sip:205@pbx.test", "sip:205@pbx.test"},
                      TransferTargetCase{"angleBrackets", "<204>@pbx.test", ""},
                      TransferTargetCase{"blankInside", "20 4", ""}),
    CaseName{});

TEST_F(TransferTest, ATransferThatCannotBeSentSaysSoAndKeepsBothCalls) {
    // Makes the fake call refuse REFER for both the blind and the attended attempt below.
    held->referAccepted = false;
    service->transferBlind("202");
    EXPECT_EQ(notices, QStringList{"Não foi possível transferir a chamada."});
    EXPECT_TRUE(service->hasCurrentCall());

    const auto call = consult("204");
    line->reportCall(call, CallState::Confirmed);
    service->attendedComplete();
    EXPECT_EQ(notices.size(), 2);
    EXPECT_NE(std::find(log->lines.begin(), log->lines.end(),
                        QString("attendedComplete falhou: REFER não enviado")),
              log->lines.end());
    // A minute is well past the wait after which a sent transfer ends both calls, so this shows
    // that a REFER that was not sent starts no such countdown.
    clock.advance(1min);
    EXPECT_EQ(held->hangups, 0) << "the customer is not hung up on";
    EXPECT_EQ(call->hangups, 0);
    EXPECT_TRUE(service->hasCurrentCall());
    EXPECT_TRUE(service->hasConsultCall()) << "still in the consultation, to go back or retry";
    service->attendedCancel();
    EXPECT_EQ(held->ops.last(), "unhold");
    EXPECT_EQ(call->hangups, 1);
}

// After attendedComplete the old calls are still up on the line but no longer occupy the phone.
// This interleaves their late events with a new call to check that the two do not mix.
TEST_F(TransferTest, TheTransferredCallIsRecordedEvenWhenTheNextCallComesAtOnce) {
    FakeMedia media;
    held->mediaSession = &media;
    clock.advance(10s);
    ASSERT_TRUE(PresenceService::callFigures().inCall);
    const auto call = consult("204");
    line->reportCall(call, CallState::Confirmed);
    service->attendedComplete();
    // The entry is written by attendedComplete itself, before any Ended arrives. Its 10 s is the
    // time advanced since SetUp confirmed the call.
    ASSERT_EQ(service->history().size(), 1) << "the transferred call is done for this phone";
    EXPECT_EQ(service->history().front().number, "203");
    EXPECT_EQ(service->history().front().duration, 10s);
    EXPECT_FALSE(PresenceService::callFigures().inCall);

    FakeMedia nextMedia;
    const auto next = incoming("next-1", "João", "205");
    next->mediaSession = &nextMedia;
    line->reportCall(next, CallState::CallInitiation);
    // A newcomer is refused while a call is current; here it is let in, though neither old call
    // has ended yet.
    EXPECT_EQ(next->hangups, 0);
    line->reportTransfer(held, 200, true);
    clock.advance(1ms);
    line->reportCall(next, CallState::Confirmed);
    // The ends of the released calls arrive while the next call is connected. They must neither
    // clear its screen nor add entries, so the history grows from one to two only when the next
    // call ends.
    line->reportCall(held, CallState::Ended, sip::Originator::Local);
    line->reportCall(call, CallState::Ended, sip::Originator::Remote);
    EXPECT_EQ(service->remoteName(), "João");
    EXPECT_TRUE(service->isConnected());
    EXPECT_TRUE(PresenceService::callFigures().inCall) << "the next call's figures go on";
    clock.advance(3s);
    line->reportCall(next, CallState::Ended);
    ASSERT_EQ(service->history().size(), 2);
    EXPECT_EQ(service->history().front().number, "205");
    EXPECT_EQ(service->history().front().duration, 3s);
}

TEST_F(TransferTest, GoingBackWhileTheDevicesAreReadPlacesNoConsultation) {
    // Holds attendedStart between putting the call on hold and placing the consultation, so that
    // attendedCancel lands in the gap. When the delay has passed, the start must notice the
    // cancellation and place nothing.
    constraintsDelay = 50ms;
    auto starting = service->attendedStart("204");
    service->attendedCancel();
    clock.advance(50ms);
    wait(std::move(starting));
    EXPECT_TRUE(line->placed.isEmpty());
    EXPECT_EQ(held->ops, (QStringList{"hold", "unhold"}));
}

TEST_F(TransferTest, AnIncomingCallDuringTheWaitIsNoConsultation) {
    constraintsDelay = 50ms;
    auto starting = service->attendedStart("204");
    const auto caller = incoming("in-1", "João", "205");
    line->reportCall(caller, CallState::CallInitiation);
    EXPECT_FALSE(service->hasConsultCall());
    EXPECT_EQ(caller->hangups, 1) << "busy with a call: 480";
    clock.advance(50ms);
    wait(std::move(starting));
    const auto call = outgoing("cid-9loc-7", "204");
    line->reportCall(call, CallState::CallInitiation, sip::Originator::Local);
    EXPECT_TRUE(service->hasConsultCall());
    // A late Confirmed from the refused caller must not count as the consultation being answered;
    // the state has to be matched to its own call.
    line->reportCall(caller, CallState::Confirmed);
    EXPECT_FALSE(service->consultConfirmed());
}

TEST_F(TransferTest, AttendedTransferConsultsThenRefersWithReplaces) {
    const auto call = consult("204");
    EXPECT_EQ(held->ops, QStringList{"hold"});
    EXPECT_EQ(line->placed.last(), "sip:204@pbx.test");
    EXPECT_TRUE(service->hasConsultCall());
    EXPECT_EQ(service->consultStatusText(), "Chamando atendente…");
    EXPECT_EQ(service->consultTarget(), "204");
    EXPECT_EQ(service->remoteName(), "Maria") << "the consultation is never the current call";
    line->reportCall(call, CallState::Confirmed);
    EXPECT_EQ(service->consultStatusText(), "Em consulta");

    service->attendedComplete();
    ASSERT_EQ(held->refers.size(), 1u);
    EXPECT_EQ(held->refers.front().target, "sip:204@pbx.test");
    ASSERT_TRUE(held->refers.front().replaces);
    // "cid-9loc-7" without its local tag "loc-7" leaves "cid-9". The remote tag goes to toTag and
    // the local tag to fromTag; swapping them would name a dialog that does not exist.
    EXPECT_EQ(held->refers.front().replaces->callId, "cid-9");
    EXPECT_EQ(held->refers.front().replaces->toTag, "rem-3");
    EXPECT_EQ(held->refers.front().replaces->fromTag, "loc-7");
    EXPECT_FALSE(service->hasCurrentCall()) << "the call screen closes at once";

    clock.advance(5s);
    EXPECT_EQ(held->hangups, 0) << "the calls stay up until the far end reports the outcome";
    // A provisional outcome, not final, so the calls stay up. The final 200 below is what releases
    // them; the 1 ms advance after each report lets work deferred to the clock run before the
    // check.
    line->reportTransfer(held, 100, false);
    clock.advance(1ms);
    EXPECT_EQ(held->hangups, 0);
    line->reportTransfer(held, 200, true);
    clock.advance(1ms);
    EXPECT_EQ(held->hangups, 1);
    EXPECT_EQ(call->hangups, 1);

    // Events still arrive for calls that were hung up but have not ended yet, and must not make
    // either of them current again.
    line->reportCall(call, CallState::Stream, sip::Originator::Remote);
    line->reportCall(held, CallState::Unhold, sip::Originator::Remote);
    EXPECT_FALSE(service->hasCurrentCall()) << "the released calls do not come back";
    line->reportCall(held, CallState::Ended, sip::Originator::Local);
    line->reportCall(call, CallState::Ended, sip::Originator::Remote);
    // The single entry is the customer's call; the consultation leaves none.
    ASSERT_EQ(service->history().size(), 1);
    EXPECT_EQ(service->history().front().number, "203");
}

TEST_F(TransferTest, WithoutAnOutcomeBothCallsEndAfterABoundedWait) {
    const auto call = consult("204");
    line->reportCall(call, CallState::Confirmed);
    service->attendedComplete();
    // No outcome is ever reported here. The previous test finds both calls still up after 5 s, so
    // the limit lies between 5 and 10 s.
    clock.advance(10s);
    EXPECT_EQ(held->hangups, 1);
    EXPECT_EQ(call->hangups, 1);
}

TEST_F(TransferTest, AnIdentifierWithoutTheLocalTagIsTheCallId) {
    wait(service->attendedStart("204"));
    // "whole-id" does not end in the local tag "other", so nothing may be cut off and the whole
    // identifier goes into Replaces.
    auto call = outgoing("whole-id", "204");
    call->localTag_ = "other";
    line->reportCall(call, CallState::CallInitiation, sip::Originator::Local);
    line->reportCall(call, CallState::Confirmed);
    service->attendedComplete();
    EXPECT_EQ(held->refers.front().replaces->callId, "whole-id");
}

TEST_F(TransferTest, GoingBackHangsUpTheConsultationAndResumes) {
    const auto call = consult("204");
    // The consultation has not been answered yet, so going back must also work while it is still
    // calling. Clearing awaitingConsult keeps a later outgoing call from being taken for the
    // consultation.
    service->attendedCancel();
    EXPECT_EQ(call->hangups, 1);
    EXPECT_EQ(held->ops, (QStringList{"hold", "unhold"}));
    EXPECT_FALSE(service->hasConsultCall());
    EXPECT_FALSE(service->awaitingConsult());
}

TEST_F(TransferTest, ARefusedConsultationLeavesTheHeldCallOnHold) {
    const auto call = consult("204");
    line->reportCall(call, CallState::Failed, sip::Originator::Remote, "486 Busy Here");
    EXPECT_FALSE(service->hasConsultCall());
    EXPECT_TRUE(service->hasCurrentCall());
    // There is no "unhold": a failed consultation does not resume the held call by itself, that is
    // left to the user.
    EXPECT_EQ(held->ops, QStringList{"hold"});
    EXPECT_TRUE(service->history().isEmpty()) << "a consultation leaves no entry";
}

TEST_F(TransferTest, WhenTheHeldCallEndsTheConsultationBecomesTheCall) {
    const auto call = consult("204");
    line->reportCall(call, CallState::Confirmed);
    line->reportCall(held, CallState::Ended, sip::Originator::Remote);
    EXPECT_FALSE(service->hasConsultCall());
    ASSERT_TRUE(service->hasCurrentCall()) << "the consultation keeps a screen to hang it up";
    EXPECT_EQ(service->callState(), CallState::Confirmed);
    clock.advance(3s);
    EXPECT_EQ(service->callDuration(), 3s);

    service->hangup();
    EXPECT_EQ(call->hangups, 1);
    line->reportCall(call, CallState::Ended, sip::Originator::Local);
    EXPECT_FALSE(service->hasCurrentCall());
    // One entry for the held call and one for the former consultation, which is recorded because
    // it ended as the current call.
    ASSERT_EQ(service->history().size(), 2);
}

TEST_F(TransferTest, AConsultationPlacedAfterTheHeldCallEndedIsAnOrdinaryCall) {
    wait(service->attendedStart("204"));
    // The held call ends after attendedStart but before the line reports the placed call. The
    // service must stop expecting a consultation, or the late call would be attached to a call
    // that is gone.
    line->reportCall(held, CallState::Ended, sip::Originator::Remote);
    EXPECT_FALSE(service->awaitingConsult());
    auto call = outgoing("late-1", "204");
    line->reportCall(call, CallState::CallInitiation, sip::Originator::Local);
    EXPECT_FALSE(service->hasConsultCall());
    EXPECT_TRUE(service->hasCurrentCall());
}

// The far end of our call transfers us: the line follows the REFER, and the call it places (or an
// INVITE with Replaces for our call) carries on as the current call, with both legs in the history.
TEST_F(TransferTest, BeingTransferredCarriesOnWithTheNewCallAndRecordsBothLegs) {
    clock.advance(10s);
    wait(service->attendedStart("204"));
    // attendedStart has put the service in the middle of its own transfer, so this REFER is left
    // unaccepted. The same REFER goes through once attendedCancel has ended that state.
    line->reportCall(held, CallState::Refer);
    EXPECT_EQ(held->refersAccepted, 0) << "not while we transfer it ourselves";
    service->attendedCancel();
    line->reportCall(held, CallState::Refer);
    EXPECT_EQ(held->refersAccepted, 1);

    const auto target = outgoing("to-209", "209");
    // takesOver holds the id of the call being replaced. It is what lets the service treat this as
    // the next leg and not as a second call.
    target->takesOver = held->id();
    line->reportCall(target, CallState::CallInitiation, sip::Originator::Local);
    ASSERT_EQ(service->history().size(), 1) << "the first leg ends as it is handed over";
    EXPECT_EQ(service->history().front().number, "203");
    EXPECT_EQ(service->history().front().duration, 10s);
    EXPECT_EQ(service->remoteNumber(), "209");
    EXPECT_EQ(service->transferredBy(), "Maria");
    EXPECT_EQ(target->hangups, 0) << "a continuation, not a second call";
    line->reportCall(held, CallState::Ended, sip::Originator::Local, "Transferred");
    EXPECT_EQ(service->remoteNumber(), "209") << "the old leg's end leaves the screen alone";
    line->reportCall(target, CallState::Confirmed);
    clock.advance(4s);
    line->reportCall(target, CallState::Ended);
    // Still two entries: the Ended of the old leg added no second record for 203.
    ASSERT_EQ(service->history().size(), 2);
    EXPECT_EQ(service->history().front().number, "209");
    EXPECT_EQ(service->history().front().duration, 4s);
    EXPECT_EQ(service->transferredBy(), "");
}

TEST_F(TransferTest, AReplacingCallTakesOverWithoutRingingEvenInDoNotDisturb) {
    wait(service->setDnd(true));
    const auto stranger = incoming("other-1", "João", "205");
    line->reportCall(stranger, CallState::CallInitiation);
    EXPECT_EQ(stranger->hangups, 1) << "a newcomer still gets 480";
    line->reportCall(stranger, CallState::Failed, sip::Originator::Local, "Rejected");
    // Drops what the refused caller left in the log, so the check for "ring" below covers the
    // replacing call alone.
    desktopLog.clear();

    const auto replacing = incoming("repl-1", "Pedro", "206");
    replacing->takesOver = held->id();
    line->reportCall(replacing, CallState::CallInitiation);
    line->reportCall(replacing, CallState::Progress, sip::Originator::Local);
    EXPECT_EQ(replacing->hangups, 0);
    EXPECT_FALSE(desktopLog.contains(QStringLiteral("ring")));
    EXPECT_EQ(service->remoteNumber(), "206");
    EXPECT_EQ(service->transferredBy(), "Maria");
    line->reportCall(replacing, CallState::Confirmed);
    EXPECT_TRUE(service->isConnected());
    // The one entry is the leg handed over. The refused newcomer adds none, and the replacing call
    // is still up.
    ASSERT_EQ(service->history().size(), 1);
    EXPECT_EQ(service->history().front().number, "203");
}

} // namespace
} // namespace zadi::app::test
