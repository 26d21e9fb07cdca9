// Calls of the program's telephony service through the rig, with real audio: to and from a
// WebRTC peer and zadi-cli, rejection, do-not-disturb, auto-answer, a second call, hold,
// DTMF, playback volume, and transfers among three parties.

#include "phone.h"
#include "rig.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace zadi::interop {
namespace {

// Fixture for one simulated phone per test. The phone is null until start() has run, so sip(),
// call() and answer() may be used only after it. Tests that dial out bring up the far end first
// and then call start(), while most tests that receive calls do it the other way round, because
// whoever is called has to be registered before the INVITE is sent.
class Calls : public ::testing::Test {
protected:
    // Phone 201, registered.
    void start(Phone::Options options = {}) {
        phone = std::make_unique<Phone>(std::move(options));
        phone->boot({Phone::account("201")});
        ASSERT_TRUE(phone->waitRegistered("acct-201", 15s));
    }
    app::SipService& sip() { return phone->service(); }
    // Returns when the call() coroutine has finished, not when the far end has answered, so each
    // test waits for the connection itself.
    void call(const QString& target) { phone->run(sip().call(target)); }
    void answer() { phone->run(sip().answer()); }
    std::unique_ptr<Phone> phone;
};

// The two ends send different tones, 1000 Hz from the phone and 600 Hz from the peer, so a tone
// found at one end can only have come from the other.
TEST_F(Calls, AnOutgoingCallCarriesTonesBothWaysAndEndsInTheHistory) {
    auto peer = sipPeer("peer202", "202",
                        {"--answer", "--tone", "600", "--expect-tone", "1000", "--duration", "5"});
    ASSERT_TRUE(peer->waitPrinted("\"registered\"", 15s));
    start(Phone::recording("far.wav", 1000));
    call("202");
    // waitCallState polls the present state and not the recorded list, so a state that passes
    // quickly can be missed. The second wait accepts a call that has already moved on from
    // "confirmed" to "stream".
    ASSERT_TRUE(phone->waitCallState("confirmed", 15s) || phone->waitCallState("stream", 1s))
        << phone->callStates.join(' ').toStdString();
    ASSERT_TRUE(peer->waitFinished(20s));
    EXPECT_EQ(peer->exitCode(), 0) << peer->output().toStdString();
    EXPECT_TRUE(peer->printed("\"heard\":true")) << "the peer heard our 1000 Hz";
    // The peer's process can exit before the phone has handled the end of the call. The history
    // and far.wav are read only after the call is gone.
    ASSERT_TRUE(spinUntil([&] { return !sip().hasCurrentCall(); }, 5s));
    EXPECT_TRUE(toneIn(Rig::dir() + "/far.wav", 600)) << "we heard the peer's 600 Hz";
    ASSERT_EQ(sip().history().size(), 1);
    EXPECT_EQ(sip().history().front().number, "202");
    EXPECT_TRUE(sip().history().front().connected);
    EXPECT_EQ(sip().history().front().direction, app::CallDirection::Outgoing);
}

// The user records a call: the file in the recordings folder holds both directions, and the
// call's history entry names it.
TEST_F(Calls, ARecordedCallKeepsBothDirectionsInItsFile) {
    auto peer = sipPeer("peer202", "202", {"--answer", "--tone", "600", "--duration", "6"});
    ASSERT_TRUE(peer->waitPrinted("\"registered\"", 15s));
    start(Phone::recording("far.wav", 1000));
    call("202");
    ASSERT_TRUE(phone->waitCallState("confirmed", 15s) || sip().isConnected());
    // Being connected is not enough to record: canRecord() is waited for separately, before the
    // toggle.
    ASSERT_TRUE(spinUntil([&] { return sip().canRecord(); }, 5s));
    // Nothing spins the event loop between the toggle and the check, so recording has to be on by
    // the time toggleRecording() returns.
    sip().toggleRecording();
    EXPECT_TRUE(sip().isRecording());
    ASSERT_TRUE(peer->waitFinished(20s));
    ASSERT_TRUE(spinUntil([&] { return !sip().hasCurrentCall(); }, 5s));
    ASSERT_EQ(sip().history().size(), 1);
    // The name is compared with the folder that Phone hands to the service as recordingsFolder.
    const QString file = sip().history().front().recording;
    EXPECT_TRUE(file.startsWith(Rig::dir() + "/recordings/")) << file.toStdString();
    EXPECT_TRUE(tonesInRecording(file, 1000, 600)) << "both directions: ours 1000, theirs 600";
}

// near.wav is written by the caller and is read once that process has exited. far.wav is written
// by the phone and is read once the phone's own call is gone.
TEST_F(Calls, AnIncomingCallRingsIsAnsweredAndHeard) {
    start(Phone::recording("far.wav", 1000));
    auto caller = zadiCli(
        "caller", "202",
        {"call", "201", "--tone", "600", "--record", Rig::dir() + "/near.wav", "--duration", "5"});
    ASSERT_TRUE(phone->waitCallState("call initiation", 15s) ||
                phone->waitCallState("progress", 1s));
    EXPECT_TRUE(sip().isIncoming());
    EXPECT_EQ(sip().remoteName(), "202");
    // One incoming call must start the ringing exactly once. Stopping it is checked below with "at
    // least once", as a repeated stop does no harm.
    EXPECT_EQ(phone->rings, 1);
    answer();
    ASSERT_TRUE(caller->waitFinished(25s));
    EXPECT_EQ(caller->exitCode(), 0) << caller->output().toStdString();
    EXPECT_GE(phone->ringStops, 1);
    EXPECT_TRUE(toneIn(Rig::dir() + "/near.wav", 1000)) << "the caller heard us";
    ASSERT_TRUE(spinUntil([&] { return !sip().hasCurrentCall(); }, 5s));
    EXPECT_TRUE(toneIn(Rig::dir() + "/far.wav", 600)) << "we heard the caller";
    EXPECT_EQ(sip().history().front().direction, app::CallDirection::Incoming);
}

// Three refusals on one phone, in sequence. Every caller has its own extension, 202 to 205, so the
// remote name at the end tells which call survived.
TEST_F(Calls, RejectionDoNotDisturbAndASecondCallAnswer480) {
    start();
    auto first = zadiCli("first", "202", {"call", "201", "--duration", "20"});
    ASSERT_TRUE(phone->waitCallState("progress", 15s) || sip().isIncoming());
    // Hanging up a call that is still ringing is the rejection; the caller sees it as status 480.
    sip().hangup();
    ASSERT_TRUE(first->waitFinished(10s));
    EXPECT_TRUE(first->printed("\"status\":480")) << first->output().toStdString();

    phone->run(sip().setDnd(true));
    // Taken as baselines because the rejected call went through the same phone. A call blocked by
    // do-not-disturb must add neither a ring nor a history entry.
    const int rings = phone->rings;
    const auto historyBefore = sip().history().size();
    // The duration of 20 s is longer than the 15 s wait, so a caller that finishes in time was
    // refused and did not simply run out its duration.
    auto blocked = zadiCli("blocked", "203", {"call", "201", "--duration", "20"});
    ASSERT_TRUE(blocked->waitFinished(15s));
    EXPECT_TRUE(blocked->printed("\"status\":480")) << blocked->output().toStdString();
    EXPECT_EQ(phone->rings, rings);
    EXPECT_EQ(sip().history().size(), historyBefore);
    // Must be off again before 204 calls, or that call would be refused too and there would be no
    // established call for 205 to meet.
    phone->run(sip().setDnd(false));

    auto answered = zadiCli("answered", "204", {"call", "201", "--tone", "600", "--duration", "8"});
    ASSERT_TRUE(spinUntil([&] { return sip().isIncoming(); }, 15s));
    answer();
    ASSERT_TRUE(phone->waitCallState("confirmed", 10s) || sip().isConnected());
    auto second = zadiCli("second", "205", {"call", "201", "--duration", "20"});
    ASSERT_TRUE(second->waitFinished(15s));
    EXPECT_TRUE(second->printed("\"status\":480")) << second->output().toStdString();
    // The refused call from 205 must not displace the one in progress.
    EXPECT_EQ(sip().remoteName(), "204");
}

// The service gets the phone's own clock, which the test moves by hand, while the SIP and media
// layers run on real time.
TEST_F(Calls, AutoAnswerTakesTheCallAfterTwelveHundredMilliseconds) {
    start();
    phone->run(sip().setAutoAnswer(true));
    auto caller = zadiCli("caller", "202", {"call", "201", "--duration", "3"});
    // The call has to be ringing before the clock is moved; an advance made earlier would pass
    // before the delay had begun.
    ASSERT_TRUE(spinUntil([&] { return sip().isIncoming(); }, 15s));
    // Two real seconds exceed the 1200 ms delay, so a timer running on real time would have
    // answered by now.
    spinFor(2s);
    EXPECT_FALSE(sip().isConnected()) << "the delay runs on the program's clock";
    phone->clock().advance(1200ms);
    ASSERT_TRUE(caller->waitFinished(20s));
    EXPECT_EQ(caller->exitCode(), 0) << caller->output().toStdString();
}

// All the steps share one call and build on each other. The far end is given no duration, so the
// call stays up until the phone hangs up at the end.
TEST_F(Calls, HoldDtmfAndVolumeReachTheFarEnd) {
    start();
    // The far end plays on a speaker of its own, so that ours carries only what it sends.
    Rig::run("pactl", {"load-module", "module-null-sink", "sink_name=far"});
    const QString heard = Rig::dir() + "/far-heard.wav"; // 48 kHz mono 16-bit, as it arrives
    auto far =
        zadiCli("far", "202", {"answer", "--tone", "600", "--playout", "far", "--record", heard});
    ASSERT_TRUE(far->waitPrinted("\"state\":\"registered\"", 15s));
    call("202");
    ASSERT_TRUE(spinUntil([&] { return sip().isConnected(); }, 15s));
    sip().toggleHold();
    // Each toggle waits for the state it causes before the next one, so hold and resume are
    // negotiated one after the other.
    ASSERT_TRUE(spinUntil([&] { return sip().isHeld(); }, 10s));
    EXPECT_EQ(sip().callStatusText(), "Em espera");
    sip().toggleHold();
    ASSERT_TRUE(spinUntil([&] { return !sip().isHeld(); }, 10s));
    // Exactly one re-INVITE each way: sendonly puts the far end on hold, sendrecv takes it back.
    EXPECT_EQ(Rig::proxyLog("FIX: re-INVITE 201 -> 202 a=sendonly").size(), 1);
    EXPECT_EQ(Rig::proxyLog("FIX: re-INVITE 201 -> 202 a=sendrecv").size(), 1);
    sip().toggleMute();
    ASSERT_TRUE(spinUntil([&] { return sip().isMuted(); }, 5s));
    // Digits go once our audio is seen arriving at the far end after the unmute: until the relay
    // has finished its own DTLS handshake with us (later than ours, on a busy machine), what we
    // send is lost there.
    const qint64 before = QFileInfo(heard).size();
    // The file size was taken while still muted, so the growth measured next starts from the
    // unmute.
    sip().toggleMute();
    // At 48000 samples a second and 2 bytes a sample, a second is 96000 bytes, so 48000 more bytes
    // are half a second.
    ASSERT_TRUE(spinUntil([&] { return QFileInfo(heard).size() >= before + 48000; }, 15s))
        << "half a second of our audio at the far end";
    sip().sendDtmf("19#*");
    // Four events are awaited, one for each character of "19#*".
    ASSERT_TRUE(far->waitPrinted("\"event\":\"dtmf\"", 10s, 4));
    QStringList tones;
    // The count says nothing about the order, so the tones are read back. The text after the
    // "tone" marker is taken and cut to one character: a line with "tone":"#" yields #.
    for (const QString& line : far->output().split(u'\n'))
        if (line.contains("\"event\":\"dtmf\""))
            tones << line.section("\"tone\":\"", 1).left(1);
    EXPECT_EQ(tones.join(""), "19#*");

    // Records the monitor of the phone's speaker, which is what the phone plays. This first
    // recording shows that the method does pick up 600 Hz; without it, silence in the second would
    // prove nothing.
    auto speaker = std::make_unique<Companion>(
        "parecord",
        QStringList{"--device=speaker.monitor", "--file-format=wav", Rig::dir() + "/loud.wav"},
        "loud");
    spinFor(3s);
    // parecord is given no length, so the recorder is dropped here to end the recording before the
    // file is examined.
    speaker.reset();
    EXPECT_TRUE(toneIn(Rig::dir() + "/loud.wav", 600)) << "the far end plays on our speaker";
    phone->run(sip().setSpeakerVolume(0));
    auto silent = std::make_unique<Companion>(
        "parecord",
        QStringList{"--device=speaker.monitor", "--file-format=wav", Rig::dir() + "/quiet.wav"},
        "quiet");
    spinFor(3s);
    silent.reset();
    EXPECT_FALSE(toneIn(Rig::dir() + "/quiet.wav", 600)) << "volume 0 leaves our speaker silent";
    sip().hangup();
    ASSERT_TRUE(spinUntil([&] { return !sip().hasCurrentCall(); }, 10s));
}

// 201 calls 202 and refers it to 203. The phone never calls 203 itself, so the 1000 Hz that 203
// hears comes from 202.
TEST_F(Calls, BlindTransferHandsTheFarEndToAThirdParty) {
    auto target =
        sipPeer("peer203", "203",
                {"--answer", "--tone", "600", "--expect-tone", "1000", "--duration", "3"});
    auto transferee = sipPeer("peer202", "202", {"--answer", "--accept-refer", "--tone", "1000"});
    ASSERT_TRUE(target->waitPrinted("\"registered\"", 15s));
    ASSERT_TRUE(transferee->waitPrinted("\"registered\"", 15s));
    start();
    call("202");
    ASSERT_TRUE(spinUntil([&] { return sip().isConnected(); }, 15s));
    sip().transferBlind("203");
    ASSERT_TRUE(spinUntil([&] { return !sip().hasCurrentCall(); }, 20s))
        << "our call ends after the transfer";
    ASSERT_TRUE(target->waitFinished(20s));
    EXPECT_EQ(target->exitCode(), 0) << target->output().toStdString();
    EXPECT_TRUE(target->printed("\"heard\":true"));
    EXPECT_EQ(Rig::proxyLog("FIX: REFER 201 -> 202 Refer-To: <sip:203@pbx.test>").size(), 1);
    // The transfer adds no entry of its own: the history keeps the one call to 202.
    ASSERT_EQ(sip().history().size(), 1);
    EXPECT_EQ(sip().history().front().number, "202");
}

TEST_F(Calls, AttendedTransferJoinsTheFarEndToTheConsultedParty) {
    // 203 has to answer twice: first the phone's consultation, then the call from 202 that
    // replaces it.
    auto target = sipPeer("peer203", "203", {"--answer", "--calls", "2", "--tone", "600"});
    auto transferee = sipPeer("peer202", "202", {"--answer", "--accept-refer", "--tone", "1000"});
    ASSERT_TRUE(target->waitPrinted("\"registered\"", 15s));
    ASSERT_TRUE(transferee->waitPrinted("\"registered\"", 15s));
    start();
    call("202");
    ASSERT_TRUE(spinUntil([&] { return sip().isConnected(); }, 15s));
    phone->run(sip().attendedStart("203"));
    ASSERT_TRUE(spinUntil([&] { return sip().consultConfirmed(); }, 15s));
    // The consultation leaves the first call on hold, and that is still the call the screen shows.
    EXPECT_TRUE(sip().isHeld());
    sip().attendedComplete();
    // Checked without waiting: the phone is free at once, while the REFER and the new call between
    // the others are still under way.
    EXPECT_FALSE(sip().hasCurrentCall());
    // Logged once per attempt: an INVITE the proxy challenges (a stale nonce) comes twice.
    ASSERT_TRUE(spinUntil(
        [&] { return !Rig::proxyLog("FIX: INVITE 202 -> 203 Replaces:").isEmpty(); }, 15s));
    // The second "confirmed" is the one that counts; the first belongs to the phone's own call to
    // 202.
    ASSERT_TRUE(transferee->waitPrinted("\"state\":\"confirmed\"", 15s, 2)) << "202 and 203 talk";
    ASSERT_TRUE(spinUntil([&] { return sip().history().size() == 1; }, 15s));
    EXPECT_EQ(sip().history().front().number, "202");
    EXPECT_EQ(Rig::proxyLog("FIX: REFER 201 -> 202 Refer-To: <sip:203@pbx.test?Replaces=").size(),
              1);
}

// 202 calls the phone and transfers it to 203: the phone follows, talks to 203 (tones both ways)
// with the call screen on the new call, and the history has both legs.
TEST_F(Calls, BeingTransferredByTheFarEndReachesTheTarget) {
    start(Phone::recording("far.wav", 1000));
    auto target =
        sipPeer("peer203", "203",
                {"--answer", "--tone", "600", "--expect-tone", "1000", "--duration", "4"});
    ASSERT_TRUE(target->waitPrinted("\"registered\"", 15s));
    auto transferor = zadiCli("transferor", "202", {"call", "201", "--transfer-to", "203"});
    ASSERT_TRUE(spinUntil([&] { return sip().isIncoming(); }, 15s));
    answer();
    // The remote number turns to 203 without any action on the phone, which shows that the
    // transfer was followed.
    ASSERT_TRUE(spinUntil([&] { return sip().remoteNumber() == "203"; }, 15s))
        << phone->callStates.join(' ').toStdString();
    EXPECT_EQ(sip().transferredBy(), "202");
    ASSERT_TRUE(transferor->waitFinished(20s));
    EXPECT_EQ(transferor->exitCode(), 0) << transferor->output().toStdString();
    EXPECT_TRUE(transferor->printed("\"event\":\"transfer\",\"status\":200,\"final\":true"));
    ASSERT_TRUE(target->waitFinished(20s));
    EXPECT_EQ(target->exitCode(), 0) << target->output().toStdString();
    EXPECT_TRUE(target->printed("\"heard\":true")) << "203 heard the phone";
    ASSERT_TRUE(spinUntil([&] { return !sip().hasCurrentCall(); }, 10s));
    // The engine records each call to a file of its own: the call to 203 is the second.
    EXPECT_TRUE(toneIn(Rig::dir() + "/far-2.wav", 600)) << "the phone heard 203";
    ASSERT_EQ(sip().history().size(), 2);
    // The history is newest first: the call to 203 came later, so it is at 0 and the original call
    // from 202 at 1.
    EXPECT_EQ(sip().history().at(0).number, "203");
    EXPECT_EQ(sip().history().at(1).number, "202");
    // Logged once per attempt: the proxy challenges the INVITE.
    EXPECT_FALSE(Rig::proxyLog("FIX: INVITE 201 -> 203 Referred-By: <sip:202@pbx.test>").isEmpty());
}

TEST_F(Calls, AnAnswerThatRefusesTheAudioFailsWithItsReason) {
    // sipp answers with its audio stream refused (port 0): a call without any audio
    QString scenario = rigScenario("uas_answer.xml");
    const QString offered = "m=audio [media_port] RTP/AVP";
    // replace() does nothing when the text is absent, and sipp would then accept the audio. This
    // stops the test if the scenario's wording changes.
    ASSERT_TRUE(scenario.contains(offered));
    scenario.replace(offered, "m=audio 0 RTP/AVP");
    auto uas = sippUas("uas", "209", 5071, scenario);
    start();
    QStringList reasons;
    // Connected before the call is placed, so that an early failure is not missed.
    QObject::connect(&sip(), &app::SipService::callFailed,
                     [&](const QString& reason) { reasons << reason; });
    call("209");
    ASSERT_TRUE(spinUntil([&] { return !reasons.isEmpty(); }, 20s))
        << phone->callStates.join(' ').toStdString();
    EXPECT_TRUE(reasons.front().startsWith("Bad Media Description"))
        << reasons.front().toStdString();
    EXPECT_FALSE(sip().hasCurrentCall());
    ASSERT_EQ(sip().history().size(), 1);
    // A failed call still gets its history entry, marked as not connected.
    EXPECT_FALSE(sip().history().front().connected);
    // the far end is told: the dialog it confirmed is acknowledged and ended
    ASSERT_TRUE(uas->waitFinished(15s));
    QFile messages(Rig::dir() + "/uas.messages");
    ASSERT_TRUE(messages.open(QIODevice::ReadOnly));
    const QByteArray received = messages.readAll();
    // The leading line break ties each match to the start of a line, where a request begins, so
    // the method's name inside another header does not count.
    EXPECT_TRUE(received.contains("\nACK sip:209@") && received.contains("\nBYE sip:209@"));
}

} // namespace
} // namespace zadi::interop
