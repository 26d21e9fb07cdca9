// A line that stops while it carries a call: removed, replaced, signed out, deleted or dropped
// by the central server, whether or not its user agent reports the end, the call ends as any
// other call ends, and the phone takes the next call.

#include "sip_service_fixture.h"

#include <functional>

namespace zadi::app::test {
namespace {

struct StopCase {
    const char* name;
    // Has to finish the stop before it returns, because the checks follow at once; the cases below
    // wait for their tasks.
    std::function<void(SipService&)> stop;
    // The other account's line is still there afterwards.
    bool otherLineStays;
    // The user agent reports the end of the calls it hangs up while it stops.
    bool lineReportsEnd;
};

class StoppedLine : public SipServiceTest, public ::testing::WithParamInterface<StopCase> {
protected:
    void SetUp() override {
        SipServiceTest::SetUp();
        SipAccount carrier = account("a1", "201");
        // Marked as provisioned so that an empty list from the central server drops this account,
        // while "a2", added by hand, stays and can take the next call.
        carrier.remote = true;
        boot({carrier, account("a2", "202")}, "a1");
        lines.of("201")->reportRegistration(RegistrationState::Registered);
        lines.of("202")->reportRegistration(RegistrationState::Registered);
    }
};

TEST_P(StoppedLine, EndsItsCallWithHistoryAndFreesThePhone) {
    // Used just until the stop, since the line may be gone afterwards.
    FakeLine& line = *lines.of("201");
    FakeMedia media;
    const auto call = incoming("c1");
    call->mediaSession = &media;
    line.reportCall(call, CallState::CallInitiation);
    line.reportCall(call, CallState::Confirmed);
    // Four seconds become the duration in the history. They are also short of the ten-second
    // sampling interval, so the two samples counted below are the one at the answer and the one at
    // the end.
    clock.advance(4s);
    ASSERT_TRUE(PresenceService::callFigures().inCall);
    // The fake line reports the end of the calls listed here when it stops. Left empty, it says
    // nothing, and the service has to end the call by itself.
    if (GetParam().lineReportsEnd)
        line.calls = {call};
    // Answering may already have stopped the ringtone; clearing the log makes sure that the "stop"
    // found below comes from the line's end.
    desktopLog.clear();

    GetParam().stop(*service);

    EXPECT_FALSE(service->hasCurrentCall());
    ASSERT_EQ(service->history().size(), 1);
    EXPECT_EQ(service->history().front().number, "203");
    EXPECT_TRUE(service->history().front().connected);
    EXPECT_EQ(service->history().front().duration, 4s);
    EXPECT_TRUE(desktopLog.contains("stop")) << "no ringtone left looping";
    EXPECT_FALSE(PresenceService::callFigures().inCall) << "the heartbeat no longer says in_call";
    // Counted after the stop has settled: a duration timer still running would raise this within
    // the three seconds.
    const int before = notifications;
    clock.advance(3s);
    EXPECT_EQ(notifications, before) << "no call timer left running";
    EXPECT_EQ(media.statisticsAsked, 2) << "a first sample, the last one, and no more";

    // Signing out takes the other line down as well, so there is nothing left to receive a second
    // call.
    if (!GetParam().otherLineStays)
        return;
    // A call wrongly kept as current would make the phone busy, and this one, on the other line,
    // would be turned away.
    const auto next = incoming("c2", "João", "205");
    lines.of("202")->reportCall(next, CallState::CallInitiation);
    EXPECT_EQ(next->hangups, 0) << "the next call is not refused with 480";
    EXPECT_TRUE(service->isIncoming());
    EXPECT_EQ(service->remoteName(), "João");
}

const auto removed = [](SipService& s) { wait(s.removeAccount("a1")); };
// Adding an account with an id already in use replaces it, so the line that carries the call is
// stopped and a new one takes its place.
const auto replaced = [](SipService& s) { wait(s.addAccount(account("a1", "201"))); };
// Signing out takes two steps: the account is cleared first, then the lines are unregistered.
const auto signedOut = [](SipService& s) {
    wait(s.clearAccount());
    s.unregister();
};
const auto deleted = [](SipService& s) { wait(s.deleteAccount("a1")); };
const auto noLongerProvisioned = [](SipService& s) { wait(s.applyRemoteAccounts({})); };

// The "Quietly" cases repeat the same stop with a line that does not report the end. The results
// expected are the same, so the history must hold one entry whether the end comes from the line,
// the service or both.
INSTANTIATE_TEST_SUITE_P(Cases, StoppedLine,
                         ::testing::Values(StopCase{"removed", removed, true, true},
                                           StopCase{"removedQuietly", removed, true, false},
                                           StopCase{"replacedBySameId", replaced, true, true},
                                           StopCase{"replacedQuietly", replaced, true, false},
                                           StopCase{"signedOut", signedOut, false, true},
                                           StopCase{"signedOutQuietly", signedOut, false, false},
                                           StopCase{"deleted", deleted, true, false},
                                           StopCase{"noLongerProvisioned", noLongerProvisioned,
                                                    true, true}),
                         CaseName{});

TEST_F(SipServiceTest, ARingingCallAndAConsultationEndWithTheirLine) {
    boot({account("a1", "201")});
    FakeLine& line = *lines.of("201");
    line.reportRegistration(RegistrationState::Registered);
    const auto ringing = incoming("c1");
    line.reportCall(ringing, CallState::CallInitiation);
    // The call was never answered, so its line's removal has to silence the ringtone and leave an
    // entry marked as not connected.
    wait(service->removeAccount("a1"));
    EXPECT_FALSE(service->hasCurrentCall());
    EXPECT_EQ(desktopLog.last(), "stop") << "the ringtone stops";
    ASSERT_EQ(service->history().size(), 1);
    EXPECT_FALSE(service->history().front().connected) << "a missed call";

    // The account was removed above, so it is booted again with the same service. That makes a new
    // line, which needs its own reference, and the history keeps its first entry.
    boot({account("a1", "201")});
    FakeLine& again = *lines.of("201");
    again.reportRegistration(RegistrationState::Registered);
    const auto held = incoming("c2");
    again.reportCall(held, CallState::CallInitiation);
    again.reportCall(held, CallState::Confirmed);
    // Starts the consultation and leaves the service waiting for its call. The outgoing call
    // reported next becomes the consultation instead of a second current call.
    wait(service->attendedStart("204"));
    const auto consult = outgoing("c3", "204");
    again.reportCall(consult, CallState::CallInitiation, sip::Originator::Local);
    ASSERT_TRUE(service->hasConsultCall());
    // Stops the line under both calls at once. The history then holds two entries: the missed call
    // from the first half and the call that was on hold.
    service->unregister();
    EXPECT_FALSE(service->hasConsultCall());
    EXPECT_FALSE(service->awaitingConsult());
    EXPECT_FALSE(service->hasCurrentCall());
    EXPECT_EQ(service->history().size(), 2) << "the held call, and no entry for the consultation";
}

} // namespace
} // namespace zadi::app::test
