// What the phone tells and takes on the desktop: missed incoming calls counted until the
// history is looked at, each account's waiting voice messages, and the call as the desktop's
// buttons (headset, phone keys) see and drive it.

#include "app/services/telephony/call_controls_of.h"
#include "sip_service_fixture.h"

#include <QTest>

namespace zadi::app::test {
namespace {

// The ender and cause go into the last event of the call. Whether it was answered decides if that
// event is Ended or Failed.
struct MissedCase {
    std::string name;
    bool answered;
    sip::Originator ender;
    QString cause;
    bool missed;
};

class MissedCalls : public SipServiceTest, public ::testing::WithParamInterface<MissedCase> {};

TEST_P(MissedCalls, OnlyCallsNobodyHereTookOrRefusedCount) {
    FakeLine& line = registeredLine();
    const auto call = incoming("c1");
    line.reportCall(call, CallState::CallInitiation);
    if (GetParam().answered)
        line.reportCall(call, CallState::Confirmed);
    line.reportCall(call, GetParam().answered ? CallState::Ended : CallState::Failed,
                    GetParam().ender, GetParam().cause);
    // The counter and the desktop's notice must agree: a missed call raises both, and any other
    // raises neither.
    EXPECT_EQ(service->missedCount(), GetParam().missed ? 1 : 0);
    EXPECT_EQ(desktopLog.contains(QStringLiteral("missed 201 Maria 203")), GetParam().missed)
        << desktopLog.join(u'|').toStdString();
}

// callerGaveUp and declinedHere both end as Failed without an answer. They differ in who ended the
// call and why, and only the one ended from the far side is missed.
INSTANTIATE_TEST_SUITE_P(
    Cases, MissedCalls,
    ::testing::Values(MissedCase{"callerGaveUp", false, sip::Originator::Remote, "Canceled", true},
                      MissedCase{"noAnswerTimeout", false, sip::Originator::Remote,
                                 "408 Request Timeout", true},
                      MissedCase{"declinedHere", false, sip::Originator::Local, "Rejected", false},
                      MissedCase{"answered", true, sip::Originator::Remote, "BYE", false}),
    CaseName{});

TEST_F(SipServiceTest, MissedCountStaysUntilTheHistoryIsSeenAlsoAcrossARestart) {
    FakeLine& line = registeredLine();
    for (const QString id : {"c1", "c2"}) {
        const auto call = incoming(id);
        line.reportCall(call, CallState::CallInitiation);
        line.reportCall(call, CallState::Failed, sip::Originator::Remote, "Canceled");
    }
    const auto placed = outgoing("c3");
    line.reportCall(placed, CallState::CallInitiation, sip::Originator::Local);
    line.reportCall(placed, CallState::Failed, sip::Originator::Remote, "486 Busy Here");
    EXPECT_EQ(service->missedCount(), 2) << "an unanswered call we placed is no missed call";
    // Builds the service again over the same preferences, as a restart would. The 2 can then only
    // come from what was stored, and the later restart shows that the reset to 0 is stored too.
    make();
    loadAndStart();
    EXPECT_EQ(service->missedCount(), 2);
    service->markHistorySeen();
    EXPECT_EQ(service->missedCount(), 0);
    make();
    loadAndStart();
    EXPECT_EQ(service->missedCount(), 0);
    // A count written by hand or by a broken file stays within what the history can hold.
    preferences.setDouble(QStringLiteral("missed_unseen"), 1e12);
    make();
    loadAndStart();
    // 1e12 does not fit a 32-bit integer, so the stored number has to be limited to 200 before it
    // can serve as a count.
    EXPECT_EQ(service->missedCount(), 200);
}

// Without a fresh count the voice part stays unset, which is how a mailbox says that something is
// waiting but not how much. An empty account means the summary names no address to dial.
sip::MessageSummary summary(bool waiting, std::optional<std::uint32_t> fresh,
                            std::string account = {}) {
    sip::MessageSummary s;
    s.waiting = waiting;
    s.account = std::move(account);
    if (fresh)
        s.voice = sip::MessageCounts{*fresh, 0, 0, 0};
    return s;
}

TEST_F(SipServiceTest, EachAccountShowsItsOwnMailboxAndTheActiveOneDialsIt) {
    boot({account("a1", "201"), account("a2", "202")}, "a1");
    FakeLine& first = *lines.of("201");
    FakeLine& second = *lines.of("202");
    first.reportRegistration(RegistrationState::Registered);
    second.reportRegistration(RegistrationState::Registered);
    EXPECT_FALSE(service->voicemailWaiting());
    EXPECT_EQ(service->voicemailTarget(), "");

    first.reportMessageSummary(summary(true, 3, "sip:*97@pbx.test"));
    second.reportMessageSummary(summary(true, std::nullopt, "tel:8500;phone-context=pbx"));
    EXPECT_TRUE(service->voicemailWaiting());
    EXPECT_EQ(service->voicemailCount(), 3);
    EXPECT_EQ(service->voicemailTarget(), "sip:*97@pbx.test");
    // The rows show each account's own mailbox, whichever is active, while the service's
    // properties above speak for the active account a1.
    const QVariantList rows = service->accountList();
    EXPECT_EQ(rows.at(0).toMap().value("voicemailCount").toInt(), 3);
    EXPECT_TRUE(rows.at(1).toMap().value("voicemailWaiting").toBool());
    EXPECT_EQ(rows.at(1).toMap().value("voicemailCount").toInt(), 0) << "waiting, no count";

    // The next summary leaves out the address: the one learnt stays.
    first.reportMessageSummary(summary(false, 0));
    EXPECT_FALSE(service->voicemailWaiting());
    EXPECT_EQ(service->voicemailTarget(), "sip:*97@pbx.test");
    // The learnt address already has its domain, so it goes through call() and reaches the line
    // unchanged.
    wait(service->call(service->voicemailTarget()));
    EXPECT_EQ(first.placed, QStringList{"sip:*97@pbx.test"});

    // No new summary arrives after the switch, so the mailbox of a2 must have been kept while a1
    // was active. Its address loses the scheme and the parameter after the semicolon, which leaves
    // 8500.
    wait(service->switchAccount("a2"));
    EXPECT_TRUE(service->voicemailWaiting());
    EXPECT_EQ(service->voicemailTarget(), "8500") << "a tel: address dials its number";
}

TEST_F(SipServiceTest, TheDesktopsCallButtonsAnswerHoldAndEndTheCurrentCall) {
    FakeLine& line = registeredLine();
    int raised = 0;
    // Nothing is on the line yet, so the view must report no call and the button must do nothing.
    // Raising the window is left to the callback given here.
    const CallControls controls = callControlsOf(*service, [&] { ++raised; });
    EXPECT_FALSE(controls.view().exists);
    controls.answerOrHangup(); // nothing to act on

    const auto call = incoming("c1", "Maria", "203");
    line.reportCall(call, CallState::CallInitiation);
    CallView view = controls.view();
    EXPECT_TRUE(view.exists && view.ringing && !view.connected);
    EXPECT_EQ(view.party, "Maria");
    EXPECT_EQ(view.number, "203");
    // The same button answers while the call rings and hangs up once it is established, as the
    // last press below shows.
    controls.answerOrHangup();
    // Answering does not finish within the press. The clock releases what is due now, and the wait
    // then runs the event loop until the answer reaches the call, for at most five seconds.
    clock.advance(0ms);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !call->answered.empty(); }, 5000));
    line.reportCall(call, CallState::Confirmed);
    EXPECT_FALSE(controls.view().ringing);
    controls.hold();
    line.reportCall(call, CallState::Hold, sip::Originator::Local);
    // Unlike the toggle on the screen, this asks for a state. The call is already held, so no
    // second request goes out and nothing is released.
    controls.hold(); // held once
    EXPECT_EQ(call->ops, QStringList{"hold"});
    controls.unhold();
    // Reported before going on because the held state follows the events and not the requests.
    line.reportCall(call, CallState::Unhold, sip::Originator::Local);
    controls.toggleMute();
    EXPECT_EQ(call->ops, (QStringList{"hold", "unhold", "mute"}));
    controls.answerOrHangup();
    EXPECT_EQ(call->hangups, 1) << "an established call ends";
    controls.raise();
    EXPECT_EQ(raised, 1);
}

} // namespace
} // namespace zadi::app::test
