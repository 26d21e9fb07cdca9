// Calls: placing, every call event of the current call, ringing, do-not-disturb, auto-answer,
// a second call, the texts the call screen shows, and the history an ended call leaves.

#include "sip_service_fixture.h"

namespace zadi::app::test {
namespace {

// The typed text reaches call() untouched, blanks included, since the blanks are what some rows
// are about.
struct TargetCase {
    const char* name;
    const char* typed;
    const char* dialled; // "" when nothing is placed
};

// The fixture already derives from the test base class, so only the parameter interface is added.
// TestWithParam would bring in that base a second time.
class Targets : public SipServiceTest, public ::testing::WithParamInterface<TargetCase> {};

TEST_P(Targets, BecomeAddressesInTheActiveAccountsDomain) {
    FakeLine& line = registeredLine();
    wait(service->call(QString::fromUtf8(GetParam().typed)));
    const QString dialled = QString::fromUtf8(GetParam().dialled);
    // For a row that dials nothing the list of placed calls must be empty. A list holding one
    // empty address would fail.
    EXPECT_EQ(line.placed, dialled.isEmpty() ? QStringList() : QStringList{dialled});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Targets,
    ::testing::Values(TargetCase{"extension", "201", "sip:201@pbx.test"},
                      TargetCase{"blanksAround", "  201 ", "sip:201@pbx.test"},
                      TargetCase{"withAtSignAsGiven", " 300@other.test ", " 300@other.test "},
                      TargetCase{"blank", "   ", ""}, TargetCase{"empty", "", ""}),
    [](const ::testing::TestParamInfo<TargetCase>& c) { return std::string(c.param.name); });

TEST_F(SipServiceTest, ACallIsPlacedWithTheChosenDevices) {
    FakeLine& line = registeredLine();
    // Changed after the line is registered, so the call has to use the devices chosen at the
    // moment it is placed.
    constraints.captureDevice = "mic-2";
    wait(service->call("202"));
    ASSERT_EQ(line.placedWith.size(), 1u);
    EXPECT_EQ(line.placedWith.front().captureDevice, "mic-2");
    // The line only records what it was asked to place. The call object itself reaches the service
    // through reported events, as it does for an incoming call.
    const auto call = outgoing("c1");
    line.reportCall(call, CallState::CallInitiation, sip::Originator::Local);
    line.reportCall(call, CallState::Connecting, sip::Originator::Local);
    line.reportCall(call, CallState::Progress);
    EXPECT_EQ(deviceSelections, (std::vector<int>{15, 15}));
    EXPECT_EQ(service->callStatusText(), "Chamando…");
    EXPECT_TRUE(desktopLog.isEmpty()) << "an outgoing call does not ring";
}

TEST_F(SipServiceTest, AnIncomingCallRingsOnceIsAnsweredAndEndsInTheHistory) {
    FakeLine& line = registeredLine();
    const auto call = incoming("c1");
    line.reportCall(call, CallState::CallInitiation);
    // A second early event for the same call must not announce it or start the ring again, so the
    // log below still holds one of each.
    line.reportCall(call, CallState::Progress, sip::Originator::Local);
    EXPECT_EQ(desktopLog, (QStringList{"announce 201 Maria 203", "ring"}));
    EXPECT_TRUE(service->isIncoming());
    EXPECT_EQ(service->remoteName(), "Maria");
    EXPECT_EQ(service->callStatusText(), "Chamada recebida") << "ringing here, not calling";

    // Chosen while the phone is already ringing: the answer must take the devices as they are when
    // it is pressed, not as they were when the call came in.
    constraints.playoutDevice = "headset";
    wait(service->answer());
    ASSERT_EQ(call->answered.size(), 1u);
    EXPECT_EQ(call->answered.front().playoutDevice, "headset");
    EXPECT_EQ(deviceSelections.back(), 15);

    // One second of ringing that must not count as talk. The call is seen at 0 s, confirmed at 1 s
    // and ended at 8 s, which gives the duration of 7 s and the entry time of now minus 8 s
    // checked below.
    clock.advance(1s);
    line.reportCall(call, CallState::Accepted, sip::Originator::Local);
    line.reportCall(call, CallState::Confirmed, sip::Originator::Local);
    // The first two entries are the announcement and the ring checked above. Ringing stops before
    // the announcement is withdrawn.
    EXPECT_EQ(desktopLog.mid(2), (QStringList{"stop", "withdraw"}));
    EXPECT_EQ(service->callStatusText(), "0:00");
    clock.advance(7s);
    EXPECT_EQ(service->callStatusText(), "0:07");

    line.reportCall(call, CallState::Ended, sip::Originator::Remote, "BYE");
    EXPECT_FALSE(service->hasCurrentCall());
    EXPECT_EQ(service->callState(), CallState::Ended);
    ASSERT_EQ(service->history().size(), 1);
    const CallLogEntry entry = service->history().front();
    EXPECT_EQ(entry.number, "203");
    EXPECT_EQ(entry.displayName, "Maria");
    EXPECT_EQ(entry.direction, CallDirection::Incoming);
    EXPECT_TRUE(entry.connected);
    EXPECT_EQ(entry.duration, 7000ms);
    EXPECT_EQ(entry.time, clock.now() - 8s) << "when the call was first seen";
    // Read back from the preferences, so the entry must be stored when the call ends and not only
    // kept in memory.
    EXPECT_TRUE(preferences.getString("call_history").value_or("").contains("\"durationMs\":7000"));
}

TEST_F(SipServiceTest, DoNotDisturbRejectsWithoutRingingOrHistory) {
    FakeLine& line = registeredLine();
    wait(service->setDnd(true));
    const auto call = incoming("c1");
    // Taken after do-not-disturb is switched on, so that only changes caused by the call itself
    // would show.
    const int before = notifications;
    line.reportCall(call, CallState::CallInitiation);
    EXPECT_EQ(call->hangups, 1);
    EXPECT_FALSE(service->hasCurrentCall());
    EXPECT_TRUE(desktopLog.isEmpty());
    EXPECT_EQ(notifications, before);
    // The rejected call still reports its own end. That late event belongs to no current call and
    // must not leave a history entry.
    line.reportCall(call, CallState::Failed, sip::Originator::Local, "Rejected");
    EXPECT_TRUE(service->history().isEmpty());
}

TEST_F(SipServiceTest, AutoAnswerAnswersAfterTwelveHundredMillisecondsUnlessTheCallerGaveUp) {
    FakeLine& line = registeredLine();
    wait(service->setAutoAnswer(true));
    const auto first = incoming("c1");
    line.reportCall(first, CallState::CallInitiation);
    // One millisecond short of the delay nothing may be answered yet. The next millisecond reaches
    // 1200 ms exactly and must be enough.
    clock.advance(1199ms);
    EXPECT_TRUE(first->answered.empty());
    clock.advance(1ms);
    EXPECT_EQ(first->answered.size(), 1u);
    line.reportCall(first, CallState::Failed, sip::Originator::Remote, "Canceled");

    const auto second = incoming("c2");
    line.reportCall(second, CallState::CallInitiation);
    // The caller gives up before the delay has passed. The 2 s that follow run well beyond it, so
    // an answer still waiting for this call would show.
    line.reportCall(second, CallState::Failed, sip::Originator::Remote, "Canceled");
    clock.advance(2s);
    EXPECT_TRUE(second->answered.empty());
}

TEST_F(SipServiceTest, ASecondCallDuringAnEstablishedOneIsRejectedAndNeverShown) {
    FakeLine& line = registeredLine();
    const auto first = incoming("c1");
    line.reportCall(first, CallState::CallInitiation);
    // Confirmed is what protects the first call. Had it still been ringing, the newcomer would
    // take its place, as the next test shows.
    line.reportCall(first, CallState::Confirmed);
    const auto second = incoming("c2", "João", "205");
    line.reportCall(second, CallState::CallInitiation);
    EXPECT_EQ(second->hangups, 1);
    EXPECT_EQ(service->remoteName(), "Maria");
    // The end of the rejected call must neither clear the established one nor be recorded.
    line.reportCall(second, CallState::Failed, sip::Originator::Local, "Rejected");
    EXPECT_TRUE(service->hasCurrentCall());
    EXPECT_TRUE(service->history().isEmpty());
}

TEST_F(SipServiceTest, ASecondCallBeforeTheFirstIsAnsweredTakesItsPlace) {
    FakeLine& line = registeredLine();
    const auto first = incoming("c1");
    line.reportCall(first, CallState::CallInitiation);
    const auto second = incoming("c2", "João", "205");
    line.reportCall(second, CallState::CallInitiation);
    // The replaced call is someone else's, so it is let go without a hangup. A call we placed
    // ourselves is treated differently, as the next test shows.
    EXPECT_EQ(first->hangups, 0);
    EXPECT_EQ(service->remoteName(), "João");
    // The first announcement is withdrawn before the second is made, and the ring is started anew
    // for the new caller.
    EXPECT_EQ(desktopLog, (QStringList{"announce 201 Maria 203", "ring", "withdraw",
                                       "announce 201 João 205", "ring"}));
    ASSERT_EQ(service->history().size(), 1) << "the replaced call is a missed call";
    EXPECT_EQ(service->history().front().number, "203");
    EXPECT_EQ(service->history().front().direction, CallDirection::Incoming);
    EXPECT_FALSE(service->history().front().connected);
    // By now the first call has its history entry. Its late end must not add a second one or
    // disturb the call on the screen.
    line.reportCall(first, CallState::Failed, sip::Originator::Remote, "Canceled");
    EXPECT_EQ(service->remoteName(), "João") << "the replaced call's end is not ours";
    EXPECT_EQ(service->history().size(), 1);
}

// The entry is written at the moment of replacement, as an outgoing call, without waiting for the
// cancelled call to report its end. When that end comes, the count stays at one.
TEST_F(SipServiceTest, AnIncomingCallReplacingOurRingingCallCancelsAndRecordsIt) {
    FakeLine& line = registeredLine();
    const auto ours = outgoing("c1", "202");
    line.reportCall(ours, CallState::CallInitiation, sip::Originator::Local);
    line.reportCall(ours, CallState::Progress);
    const auto caller = incoming("c2", "João", "205");
    line.reportCall(caller, CallState::CallInitiation);
    EXPECT_EQ(ours->hangups, 1) << "our call is cancelled, not left ringing unseen";
    EXPECT_EQ(service->remoteName(), "João");
    ASSERT_EQ(service->history().size(), 1);
    EXPECT_EQ(service->history().front().number, "202");
    EXPECT_EQ(service->history().front().direction, CallDirection::Outgoing);
    line.reportCall(ours, CallState::Failed, sip::Originator::Local, "Canceled");
    EXPECT_TRUE(service->isIncoming());
    EXPECT_EQ(service->history().size(), 1);
}

// Do-not-disturb has to be judged before the newcomer may replace anything. In the other order our
// ringing call would be hung up for a caller who is then rejected.
TEST_F(SipServiceTest, DoNotDisturbRejectsANewcomerWithoutTouchingOurRingingCall) {
    FakeLine& line = registeredLine();
    wait(service->setDnd(true));
    const auto ours = outgoing("c1", "202");
    line.reportCall(ours, CallState::CallInitiation, sip::Originator::Local);
    line.reportCall(ours, CallState::Progress);
    const auto caller = incoming("c2", "João", "205");
    line.reportCall(caller, CallState::CallInitiation);
    EXPECT_EQ(caller->hangups, 1);
    EXPECT_EQ(ours->hangups, 0);
    EXPECT_EQ(service->remoteName(), "202");
    EXPECT_EQ(service->callStatusText(), "Chamando…");
    line.reportCall(caller, CallState::Failed, sip::Originator::Local, "Rejected");
    // Our call goes on as if nobody had rung. Its 2 s run from Confirmed, and it is the only entry
    // because the rejected caller leaves none.
    line.reportCall(ours, CallState::Confirmed);
    clock.advance(2s);
    line.reportCall(ours, CallState::Ended);
    ASSERT_EQ(service->history().size(), 1);
    EXPECT_EQ(service->history().front().duration, 2s);
}

// A link is refused while the call still rings as well as once it is established, with a message
// for each attempt. It is not kept for later either, and only a link opened after the end is
// dialled.
TEST_F(SipServiceTest, LinksDuringACallAreRefusedWithAMessage) {
    FakeLine& line = registeredLine();
    const auto call = incoming("c1");
    line.reportCall(call, CallState::CallInitiation);
    service->dialUrl("tel:300");
    line.reportCall(call, CallState::Confirmed);
    service->dialUrl("tel:301");
    EXPECT_TRUE(line.placed.isEmpty()) << "no call the user cannot see";
    EXPECT_FALSE(service->pendingDial());
    EXPECT_EQ(notices,
              (QStringList{"Há uma chamada em andamento; encerre-a antes de ligar para 300.",
                           "Há uma chamada em andamento; encerre-a antes de ligar para 301."}));
    line.reportCall(call, CallState::Ended);
    service->dialUrl("tel:302");
    EXPECT_EQ(line.placed, QStringList{"sip:302@pbx.test"});
}

TEST_F(SipServiceTest, ALinkKeptForRegistrationIsNotDialledIntoACall) {
    // The link has to wait because the active account a1 is not registered. The call then comes in
    // on the line of a2, and it must block the link although it belongs to another account.
    boot({account("a1", "201"), account("a2", "202")}, "a1");
    service->dialUrl("tel:300");
    FakeLine& other = *lines.of("202");
    other.reportRegistration(RegistrationState::Registered);
    const auto call = incoming("c1");
    other.reportCall(call, CallState::CallInitiation);
    other.reportCall(call, CallState::Confirmed);
    // This registration would normally dial the waiting link. With a call up, it drops the link
    // and tells the user once.
    lines.of("201")->reportRegistration(RegistrationState::Registered);
    EXPECT_TRUE(lines.of("201")->placed.isEmpty());
    EXPECT_FALSE(service->pendingDial()) << "dropped, not dialled later by surprise";
    EXPECT_EQ(notices.size(), 1);
}

TEST_F(SipServiceTest, NoCallIsPlacedBehindACallThatCameUpMeanwhile) {
    FakeLine& line = registeredLine();
    // Makes the device lookup take 50 ms, which opens a gap between asking for a call and placing
    // it.
    constraintsDelay = 50ms;
    // Held and not waited for, so that the incoming call can arrive inside the gap. Looking for a
    // current call only when call() starts would miss it, so the check is needed again once the
    // devices are known.
    auto dialling = service->call("202");
    const auto caller = incoming("c1");
    line.reportCall(caller, CallState::CallInitiation);
    // The clock moves only by hand, so the delayed lookup cannot finish before this, and the wait
    // below depends on it.
    clock.advance(50ms);
    wait(std::move(dialling));
    EXPECT_TRUE(line.placed.isEmpty());
    EXPECT_EQ(notices.size(), 1);
    EXPECT_TRUE(service->isIncoming());

    line.reportCall(caller, CallState::Confirmed);
    // An outgoing call reported without having been placed. It is hung up, and the established
    // call stays on the screen.
    const auto unseen = outgoing("c2", "209");
    line.reportCall(unseen, CallState::CallInitiation, sip::Originator::Local);
    EXPECT_EQ(unseen->hangups, 1) << "a call the phone did not ask for is not kept";
    EXPECT_EQ(service->remoteName(), "Maria");
}

TEST_F(SipServiceTest, AnswerTakesTheCallThatWasRingingWhenItWasPressed) {
    FakeLine& line = registeredLine();
    const auto first = incoming("c1");
    line.reportCall(first, CallState::CallInitiation);
    constraintsDelay = 50ms;
    // The answer waits for the devices while the second call replaces the first. It must remember
    // which call it was meant for, since the current call is another one when the wait ends.
    auto answering = service->answer();
    const auto second = incoming("c2", "João", "205");
    line.reportCall(second, CallState::CallInitiation);
    clock.advance(50ms);
    wait(std::move(answering));
    // The first call is no longer current, so it is not answered late either.
    EXPECT_TRUE(first->answered.empty());
    EXPECT_TRUE(second->answered.empty()) << "nobody pressed Atender for João";
    EXPECT_EQ(service->remoteName(), "João");
}

// The display name and user are what the caller sends, and the last member is the name the screen
// must show.
struct NameCase {
    const char* name;
    const char* display;
    const char* user;
    const char* shown;
};

class RemoteNames : public SipServiceTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(RemoteNames, PreferTheDisplayNameThenTheNumber) {
    FakeLine& line = registeredLine();
    line.reportCall(incoming("c1", GetParam().display, GetParam().user), CallState::CallInitiation);
    EXPECT_EQ(service->remoteName(), QString::fromUtf8(GetParam().shown));
}

// A display name that is blank or reads anonymous, in either letter case used here, gives way to
// the user. If the user is no better, the word for unknown is shown. So two blanks with 204 show
// 204, and Anonymous with anonymous shows Desconhecido.
INSTANTIATE_TEST_SUITE_P(
    Cases, RemoteNames,
    ::testing::Values(NameCase{"display", "Maria", "203", "Maria"},
                      NameCase{"blankDisplay", "  ", "204", "204"},
                      NameCase{"anonymousBoth", "Anonymous", "anonymous", "Desconhecido"},
                      NameCase{"anonymousDisplay", "anonymous", "205", "205"},
                      NameCase{"nothing", "", "", "Desconhecido"}),
    [](const ::testing::TestParamInfo<NameCase>& c) { return std::string(c.param.name); });

TEST_F(SipServiceTest, HoldMuteAndTheirTextsFollowTheCallsEvents) {
    FakeLine& line = registeredLine();
    const auto call = outgoing("c1");
    line.reportCall(call, CallState::CallInitiation, sip::Originator::Local);
    line.reportCall(call, CallState::Confirmed);
    service->toggleHold();
    service->toggleMute();
    // Toggling only sends the request. The flag changes when the line reports the event, so the
    // screen does not show a hold that has not happened.
    EXPECT_EQ(call->ops, (QStringList{"hold", "mute"}));
    EXPECT_FALSE(service->isHeld()) << "flags wait for the events";
    line.reportCall(call, CallState::Hold, sip::Originator::Local);
    line.reportCall(call, CallState::Muted, sip::Originator::Local);
    EXPECT_TRUE(service->isHeld());
    EXPECT_TRUE(service->isMuted());
    EXPECT_EQ(service->callStatusText(), "Em espera") << "muted while held";
    // A repeated report of the same hold must leave the call held. Treating the event as a toggle
    // would release it here.
    line.reportCall(call, CallState::Hold, sip::Originator::Local);
    EXPECT_EQ(service->callStatusText(), "Em espera");
    service->toggleHold();
    line.reportCall(call, CallState::Unhold, sip::Originator::Local);
    EXPECT_EQ(call->ops.last(), "unhold");
    // The clock has not moved since Confirmed, so the duration is still zero.
    EXPECT_EQ(service->callStatusText(), "0:00") << "resumed: the duration again";
    line.reportCall(call, CallState::Unmuted, sip::Originator::Local);
    EXPECT_EQ(service->callStatusText(), "0:00");
    service->sendDtmf("19#");
    EXPECT_EQ(call->ops.last(), "dtmf 19#");
}

// Hold is kept for each side separately, told apart by the originator of the event. The text shows
// our own hold first, then the far end's, and the duration only when neither side holds.
TEST_F(SipServiceTest, HoldByTheFarEndLeavesEsperaToUs) {
    FakeLine& line = registeredLine();
    const auto call = outgoing("c1");
    line.reportCall(call, CallState::CallInitiation, sip::Originator::Local);
    line.reportCall(call, CallState::Confirmed);
    line.reportCall(call, CallState::Hold, sip::Originator::Remote);
    EXPECT_FALSE(service->isHeld()) << "Espera shows our own hold only";
    EXPECT_EQ(service->callStatusText(), "Em espera pelo outro lado");
    // The toggle looks at our own flag alone. Going by the far end's hold as well, it would send
    // unhold here.
    service->toggleHold();
    EXPECT_EQ(call->ops, QStringList{"hold"}) << "Espera holds our side";
    line.reportCall(call, CallState::Hold, sip::Originator::Local);
    EXPECT_TRUE(service->isHeld());
    EXPECT_EQ(service->callStatusText(), "Em espera");
    line.reportCall(call, CallState::Unhold, sip::Originator::Remote);
    EXPECT_TRUE(service->isHeld()) << "the far end's resume is not ours";
    EXPECT_EQ(service->callStatusText(), "Em espera");
    // Both sides hold again. Releasing ours must bring back the far end's text and not the
    // duration.
    line.reportCall(call, CallState::Hold, sip::Originator::Remote);
    service->toggleHold();
    line.reportCall(call, CallState::Unhold, sip::Originator::Local);
    EXPECT_EQ(call->ops.last(), "unhold");
    EXPECT_FALSE(service->isHeld());
    EXPECT_EQ(service->callStatusText(), "Em espera pelo outro lado");
    // Muting must not cover the text of a hold that is still in force.
    line.reportCall(call, CallState::Muted, sip::Originator::Local);
    EXPECT_EQ(service->callStatusText(), "Em espera pelo outro lado");
    line.reportCall(call, CallState::Unhold, sip::Originator::Remote);
    EXPECT_EQ(service->callStatusText(), "0:00");
}

TEST_F(SipServiceTest, PlaybackVolumeReachesTheFarEndsAudio) {
    FakeLine& line = registeredLine();
    wait(service->setSpeakerVolume(0.4));
    FakeMedia media;
    const auto call = outgoing("c1");
    // The media must be in place before the stream is reported, because by the end of that event
    // the saved volume of 0.4 has to be applied to it.
    call->mediaSession = &media;
    line.reportCall(call, CallState::CallInitiation, sip::Originator::Local);
    line.reportCall(call, CallState::Stream, sip::Originator::Remote);
    EXPECT_DOUBLE_EQ(media.volume, 0.4);
    // A value above the range is limited to 1.0, both on the running call and in the stored
    // preference.
    wait(service->setSpeakerVolume(7));
    EXPECT_DOUBLE_EQ(media.volume, 1.0);
    EXPECT_EQ(preferences.getDouble("pref_vol"), 1.0);
    clock.advance(700ms);
    EXPECT_EQ(media.speakerphone, (std::vector<bool>{false, false}));
    // The call points to media that lives in this test's scope, so it is ended before the media
    // goes.
    line.reportCall(call, CallState::Ended);
}

// A failure from the far end is passed on with its cause as it came. One that started here is not
// reported, since the user caused it. Both still enter the history as calls that never connected.
TEST_F(SipServiceTest, AFailedCallSaysWhyUnlessSomebodyChoseToEndIt) {
    FakeLine& line = registeredLine();
    QStringList reasons;
    QObject::connect(service.get(), &SipService::callFailed,
                     [&](const QString& r) { reasons << r; });
    const auto refused = outgoing("c1");
    line.reportCall(refused, CallState::CallInitiation, sip::Originator::Local);
    line.reportCall(refused, CallState::Failed, sip::Originator::Remote, "488 Not Acceptable Here");
    const auto cancelled = outgoing("c2");
    line.reportCall(cancelled, CallState::CallInitiation, sip::Originator::Local);
    line.reportCall(cancelled, CallState::Failed, sip::Originator::Local, "Canceled");
    EXPECT_EQ(reasons, QStringList{"488 Not Acceptable Here"});
    EXPECT_EQ(service->history().size(), 2);
    EXPECT_FALSE(service->history().front().connected);
}

} // namespace
} // namespace zadi::app::test
