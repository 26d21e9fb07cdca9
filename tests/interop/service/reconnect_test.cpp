// A call of the program's telephony service lives through a crash of the proxy: the media goes
// on, the line registers again, and hanging up afterwards reaches the far end.

#include "phone.h"
#include "rig.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace zadi::interop {
namespace {

// A plain SIP phone (sipp) as extension 209 that echoes our audio and re-targets the call.
std::unique_ptr<Companion> echoingPhone() {
    const QString scenarios = qEnvironmentVariable("ZADI_RIG") + QStringLiteral("/scenarios/");
    // This first sipp only registers 209 from port 5071 and exits. Rig::run waits for that, so the
    // port is free for the second sipp, which then takes the calls sent to that contact.
    Rig::run("sipp", {"-sf",      scenarios + "register.xml",
                      "-s",       "209",
                      "-au",      "209",
                      "-ap",      "secret209",
                      "-key",     "domain",
                      "pbx.test", "-key",
                      "expires",  "600",
                      "-i",       "127.0.0.1",
                      "-p",       "5071",
                      "-m",       "1",
                      "-nostdin", "-timeout",
                      "10",       "127.0.0.1:5060"});
    // Stays running after the return. With -rtp_echo it sends the received audio back, -m 1 makes
    // it exit after one call, and its log file is what the test reads to learn the far end's view.
    return std::make_unique<Companion>("sipp",
                                       QStringList{"-sf",       scenarios + "uas_retarget.xml",
                                                   "-s",        "209",
                                                   "-key",      "domain",
                                                   "pbx.test",  "-i",
                                                   "127.0.0.1", "-mi",
                                                   "127.0.0.1", "-mp",
                                                   "6071",      "-p",
                                                   "5071",      "-m",
                                                   "1",         "-nostdin",
                                                   "-timeout",  "60",
                                                   "-rtp_echo", "-trace_logs",
                                                   "-log_file", Rig::dir() + "/uas.log"},
                                       "uas");
}

TEST(Reconnect, ACallLivesThroughACrashOfTheProxyAndCanStillBeHungUp) {
    // Registered and listening before the phone boots, so the call to 209 finds a contact.
    auto far = echoingPhone();
    Phone::Options options;
    // Records what the far end sends. As that is an echo, the file should hold the phone's own
    // default capture, a 1000 Hz tone.
    options.recordPath = (Rig::dir() + "/echo.wav").toStdString();
    Phone phone(options);
    phone.boot({Phone::account("201")});
    ASSERT_TRUE(phone.waitRegistered("acct-201", 15s));
    phone.run(phone.service().call("209"));
    // The end of call() is not taken as the answer; the connected state is waited for on its own.
    ASSERT_TRUE(spinUntil([&] { return phone.service().isConnected(); }, 15s))
        << phone.callStates.join(' ').toStdString();
    spinFor(2s);
    Rig::kill();
    // The phone has to notice the loss before the proxy returns. Otherwise the later
    // waitRegistered could succeed at once on the state from before the crash.
    ASSERT_TRUE(spinUntil(
        [&] {
            return phone.service().registrationOf("acct-201") != sip::RegistrationState::Registered;
        },
        30s));
    // Keeps the proxy down for four more seconds, so the call has to last without any signalling
    // path.
    spinFor(4s);
    Rig::start();
    ASSERT_TRUE(phone.waitRegistered("acct-201", 45s));
    EXPECT_TRUE(phone.service().hasCurrentCall()) << "the call is still up";
    // The far end logs this once its re-INVITE with a new Contact has been answered. Waiting for
    // it means the hangup below has to reach the new target. The log is read afresh on every poll.
    ASSERT_TRUE(spinUntil(
        [&] {
            return Rig::run("cat", {Rig::dir() + "/uas.log"})
                .contains("our re-INVITE to the new Contact answered 200");
        },
        20s));
    spinFor(1s);
    phone.service().hangup();
    // The far end exits by itself after its single call, and this wait also turns the event loop
    // that lets the hangup go out. The log line checked next tells a real hangup from an exit for
    // another reason.
    ASSERT_TRUE(far->waitFinished(15s));
    EXPECT_TRUE(Rig::run("cat", {Rig::dir() + "/uas.log"}).contains("caller hung up"));
    // The whole history is searched, so a failure the call later recovered from would show too.
    EXPECT_FALSE(phone.callStates.contains("failed")) << phone.callStates.join(' ').toStdString();
    ASSERT_TRUE(spinUntil([&] { return !phone.service().hasCurrentCall(); }, 10s));
    EXPECT_TRUE(toneIn(Rig::dir() + "/echo.wav", 1000)) << "the echo came back through the restart";
}

} // namespace
} // namespace zadi::interop
