// Lines: the settings each user agent starts with, registration status with its grace period
// and retries, re-registration when the program is back in use, and unregistering.

#include "app/services/telephony/line_settings.h"
#include "sip_service_fixture.h"

namespace zadi::app::test {
namespace {

// The second argument decides whether invalid certificates are accepted. A display name set on the
// account replaces the SIP user that stands in for it, and the pinned certificate is passed on as
// written.
TEST(LineSettings, FollowTheAccount) {
    SipAccount a = account("a1", "201");
    sip::UserAgentSettings s = lineSettings(a, false);
    EXPECT_EQ(s.wsUrl, QUrl("wss://pbx.test:8443"));
    EXPECT_EQ(s.httpUserAgent, "Quorvix Zadi/0.1");
    EXPECT_EQ(s.userAgent, "Quorvix Zadi Qt 0.1");
    EXPECT_EQ(s.sipUri, "sip:201@pbx.test");
    EXPECT_EQ(s.authUser, "201");
    EXPECT_EQ(s.password, "secret201");
    EXPECT_EQ(s.displayName, "201") << "no display name: the SIP user";
    EXPECT_TRUE(s.registerAtStart);
    EXPECT_EQ(s.registerExpires, 600u);
    EXPECT_FALSE(s.acceptInvalidCertificates);
    EXPECT_TRUE(s.pinnedCertificateSha256.isEmpty());
    a.pinnedCertificate = "AB:CD";
    EXPECT_EQ(lineSettings(a, false).pinnedCertificateSha256, "AB:CD");
    a.displayName = "Recepção";
    EXPECT_EQ(lineSettings(a, true).displayName, "Recepção");
    EXPECT_TRUE(lineSettings(a, true).acceptInvalidCertificates);
}

// In seconds from the start: failure at 5, retry at 8, failure again at 8, second retry due at 11,
// end of the grace period at 12. The failure reported at 15 comes after that period and gets no
// retry.
TEST_F(SipServiceTest, AFailingLineShowsRegisteringForTwelveSecondsRetryingEveryThree) {
    boot({account("a1", "201")});
    FakeLine& line = *lines.of("201");
    EXPECT_EQ(service->status(), "Registrando…");
    clock.advance(5s);
    line.reportRegistration(RegistrationState::RegistrationFailed);
    EXPECT_EQ(service->status(), "Registrando…");
    clock.advance(3s);
    EXPECT_EQ(line.registers, 1);
    line.reportRegistration(RegistrationState::RegistrationFailed);
    const int before = notifications;
    // No registration event is reported in these 4 s, so the change of status has to come from the
    // service's own timing.
    clock.advance(4s);
    EXPECT_EQ(service->status(), "Falha no registro");
    EXPECT_GT(notifications, before) << "the end of the grace period is announced";
    clock.advance(3s);
    EXPECT_EQ(line.registers, 2) << "the failure at 8 s was still retried";
    line.reportRegistration(RegistrationState::RegistrationFailed);
    clock.advance(10s);
    EXPECT_EQ(line.registers, 2) << "no retries after the grace period";
    // The retries have ended, but a registration that succeeds later must still bring the line
    // back online.
    line.reportRegistration(RegistrationState::Registered);
    EXPECT_EQ(service->status(), "Online");
    EXPECT_TRUE(service->isRegistered());
}

TEST_F(SipServiceTest, ARetryIsSkippedWhenTheLineRegisteredOrWasReplaced) {
    boot({account("a1", "201")});
    FakeLine* line = lines.of("201");
    line->reportRegistration(RegistrationState::RegistrationFailed);
    line->reportRegistration(RegistrationState::Registered);
    // The retry planned by the failure falls due now. It must look at the line's present state and
    // leave a registered line alone.
    clock.advance(3s);
    EXPECT_EQ(line->registers, 0);
    line->reportRegistration(RegistrationState::RegistrationFailed);
    // Adding an account under an existing id replaces its line while a retry is still waiting. The
    // old pointer must not be used after this, so the line is looked up again below.
    wait(service->addAccount(account("a1", "201")));
    clock.advance(3s);
    EXPECT_EQ(lines.of("201")->registers, 0);
}

TEST_F(SipServiceTest, StatusFollowsOnlyTheActiveAccount) {
    boot({account("a1", "201"), account("a2", "202")}, "a1");
    lines.of("201")->reportRegistration(RegistrationState::Registered);
    lines.of("202")->reportRegistration(RegistrationState::RegistrationFailed);
    EXPECT_EQ(service->status(), "Online");
    // Runs past the 12 s grace period. The failure of a2 must not show while a1 is active, yet it
    // has to be known at once when a2 becomes active.
    clock.advance(13s);
    EXPECT_EQ(service->status(), "Online");
    wait(service->switchAccount("a2"));
    EXPECT_EQ(service->status(), "Falha no registro");
    lines.of("202")->reportRegistration(RegistrationState::Unregistered);
    EXPECT_EQ(service->status(), "Desconectado");
    // Asked by its id, an account that is not active still gives its own state.
    EXPECT_EQ(service->registrationOf("a1"), RegistrationState::Registered);
}

TEST_F(SipServiceTest, AnUnusableAddressFailsAtOnce) {
    SipAccount bad = account("a1", "201");
    bad.wsUrl = "http://pbx.test/";
    // Set before the start, because the problem has to come up while the line is being started.
    // The clock does not move in this test, so the failure shows without any grace period.
    lines.startProblem = QStringLiteral("not a WebSocket URL");
    boot({bad});
    EXPECT_EQ(service->status(), "Falha no registro");
}

TEST_F(SipServiceTest, BackInUseRegistersEveryLineOnceWithoutAStorm) {
    boot({account("a1", "201"), account("a2", "202")});
    lines.of("201")->reportRegistration(RegistrationState::Registered);
    // The first call registers both lines, the registered one too. The second follows at the same
    // moment and must add nothing, while one 6 s later counts again.
    service->resumed();
    service->resumed();
    EXPECT_EQ(lines.of("201")->registers, 1);
    EXPECT_EQ(lines.of("202")->registers, 1);
    // Registering again must not make a line that is already online look as if it were starting.
    EXPECT_EQ(service->status(), "Online");
    clock.advance(6s);
    service->resumed();
    EXPECT_EQ(lines.of("201")->registers, 2);
}

TEST_F(SipServiceTest, ALinkBeforeRegistrationIsDialledByTheActiveAccountsFirstRegistration) {
    boot({account("a1", "201"), account("a2", "202")}, "a1");
    // Only one link is kept, and the later one replaces the earlier, so 301 is dialled and 300 is
    // not.
    service->dialUrl("tel:300");
    service->dialUrl("tel:301");
    // The link belongs to the active account. The registration of another account must neither
    // dial it nor use it up.
    lines.of("202")->reportRegistration(RegistrationState::Registered);
    EXPECT_TRUE(lines.of("202")->placed.isEmpty());
    EXPECT_TRUE(lines.of("201")->placed.isEmpty());
    lines.of("201")->reportRegistration(RegistrationState::Registered);
    EXPECT_EQ(lines.of("201")->placed, QStringList{"sip:301@pbx.test"});
    EXPECT_FALSE(service->pendingDial());
    // A registration reported again, as after a refresh, finds no link left and dials nothing.
    lines.of("201")->reportRegistration(RegistrationState::Registered);
    EXPECT_EQ(lines.of("201")->placed.size(), 1);
}

TEST_F(SipServiceTest, RegistrationStartsTheHeartbeatAndLosingItStopsIt) {
    FakeLine& line = registeredLine();
    // The first beat goes out with the registration itself, since the clock has not been advanced
    // here.
    ASSERT_EQ(beats.size(), 1u);
    EXPECT_EQ(beats.front().extension, "201");
    EXPECT_EQ(beats.front().host, "pbx.test");
    EXPECT_TRUE(PresenceService::heartbeatRunning());
    line.reportRegistration(RegistrationState::Unregistered);
    EXPECT_FALSE(PresenceService::heartbeatRunning());
}

TEST_F(SipServiceTest, UnregisterStopsEveryLineAndLeavesNoActiveAccount) {
    boot({account("a1", "201"), account("a2", "202")});
    lines.of("201")->reportRegistration(RegistrationState::Registered);
    service->unregister();
    // Both lines are stopped, a2 as well, although it never registered. The accounts themselves
    // stay in the list, and only the choice of an active one is gone.
    EXPECT_EQ(lines.stops, 2);
    EXPECT_TRUE(lines.live.empty());
    EXPECT_FALSE(service->activeAccount());
    EXPECT_EQ(service->accounts().size(), 2);
    EXPECT_EQ(service->status(), "Desconectado");
    EXPECT_FALSE(PresenceService::heartbeatRunning());
}

} // namespace
} // namespace zadi::app::test
