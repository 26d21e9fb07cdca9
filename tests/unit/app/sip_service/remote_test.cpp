// What the central server provisions: remote accounts merged into the list, desired settings,
// deletion, and the call statistics the heartbeat carries.

#include "sip_service_fixture.h"

namespace zadi::app::test {
namespace {

// A provisioned account has the same derived password as account() gives for that user, so the two
// differ in nothing but the flag when id, user and host are the same.
SipAccount remote(const QString& id, const QString& user, const QString& host = "pbx.test") {
    SipAccount a = account(id, user, host);
    a.remote = true;
    return a;
}

TEST_F(SipServiceTest, RemoteAccountsJoinTheListAndLeaveWhenNoLongerProvisioned) {
    boot({account("mine", "201")});
    // Provisioned accounts go after the one added by hand, so index 1 is "r1". Their arrival
    // starts their lines but does not move the active account.
    wait(service->applyRemoteAccounts({remote("r1", "202"), remote("r2", "203")}));
    ASSERT_EQ(service->accounts().size(), 3);
    EXPECT_TRUE(service->accounts().at(1).remote);
    EXPECT_NE(lines.of("202"), nullptr);
    EXPECT_EQ(service->activeAccount()->id, "mine");

    // The list given is the whole provisioned set, not an addition: "r1" is missing from it, so
    // its account, its line and its stored password all go. "mine" is not marked remote and is
    // left alone.
    wait(service->applyRemoteAccounts({remote("r2", "203")}));
    ASSERT_EQ(service->accounts().size(), 2);
    EXPECT_EQ(lines.of("202"), nullptr);
    EXPECT_FALSE(credentials.secrets.contains("sip:r1"));
    EXPECT_EQ(service->accounts().at(0).id, "mine") << "accounts added by hand stay";
}

// The ids differ on purpose: the offered account can match "mine" and "dup" just by its user and
// server. The first match takes the server's data, and the second is folded into it.
TEST_F(SipServiceTest, AMatchingAccountKeepsItsIdAndPlaceAndRestartsOnlyWhenNeeded) {
    SipAccount mine = account("mine", "201");
    mine.pinnedCertificate = "AA:BB";
    boot({mine, account("dup", "201"), account("other", "202")}, "dup");
    // Counted after the boot, so the later comparison sees just the lines made by the merge.
    const int started = lines.made;
    SipAccount offered = remote("server-id", "201");
    offered.extension = "2001";
    // The merge takes the extension from the server but keeps what belongs to this phone: the id,
    // the place in the list and the pinned certificate, which the offer does not carry. A new
    // extension alone is no reason to restart a running line.
    wait(service->applyRemoteAccounts({offered}));
    ASSERT_EQ(service->accounts().size(), 2);
    const SipAccount merged = service->accounts().at(0);
    EXPECT_EQ(merged.id, "mine");
    EXPECT_TRUE(merged.remote);
    EXPECT_EQ(merged.extension, "2001");
    EXPECT_EQ(merged.pinnedCertificate, "AA:BB");
    EXPECT_EQ(service->activeAccount()->id, "mine") << "the merged duplicate was active";
    EXPECT_EQ(service->accounts().at(1).id, "other");
    EXPECT_EQ(lines.made, started) << "nothing relevant changed for the running line";
    EXPECT_EQ(lines.stops, 1) << "the duplicate's line";

    // The same offer again must change nothing, or repeated provisioning would keep cutting the
    // registration. A new password is a real change and makes exactly one new line.
    const int made = lines.made;
    wait(service->applyRemoteAccounts({offered}));
    EXPECT_EQ(lines.made, made);
    offered.password = "new";
    wait(service->applyRemoteAccounts({offered}));
    EXPECT_EQ(lines.made, made + 1);
    EXPECT_EQ(lines.of("201")->settings.password, "new");
}

TEST_F(SipServiceTest, TheRemoteHandlersApplySettingsAndProvisioning) {
    platform::MemoryPreferences configStore;
    RemoteConfig config({&configStore, QString(), nullptr, nullptr});
    // The service receives the configuration through make(), so the pointer is set before it.
    // attachRemoteConfig() then connects the handlers that this test calls directly.
    remoteConfig = &config;
    make();
    boot({account("a1", "201")});
    service->attachRemoteConfig();
    // The second value is the text "true", not a boolean. It is skipped by itself, and the valid
    // setting beside it still applies.
    wait(config.onSettings({{"dnd", true}, {"auto_answer", "true"}}));
    EXPECT_TRUE(service->dnd());
    EXPECT_FALSE(service->autoAnswer()) << "a text is not a boolean";
    // The handler's exception comes out of wait(), so the test can compare the exact message.
    try {
        wait(config.onProvision("not json"));
        ADD_FAILURE() << "an unreadable provisioning text fails";
    } catch (const std::exception& error) {
        EXPECT_STREQ(error.what(), "Não parece um QR de configuração (JSON inválido).");
    }
    // A text that would open thousands of lines opens none.
    QString many = QStringLiteral("[");
    // Builds 5,000 entries, users 3000 to 7999, each followed by a comma; the last comma is then
    // turned into the closing bracket, which leaves a valid JSON array.
    for (int i = 0; i < 5'000; ++i)
        many += QStringLiteral(R"({"user":"%1","domain":"acme"},)").arg(3000 + i);
    many.back() = QLatin1Char(']');
    const int made = lines.made;
    try {
        wait(config.onProvision(many));
        ADD_FAILURE() << "a text of too many accounts fails";
    } catch (const std::exception& error) {
        EXPECT_STREQ(error.what(), "Esta configuração tem contas demais (o máximo é 32).");
    }
    // The limit has to be checked before anything is applied: no line was made and "a1" is still
    // the one account, rather than the first 32 having been let in.
    EXPECT_EQ(lines.made, made);
    ASSERT_EQ(service->accounts().size(), 1);
    // A single object instead of an array, with other key names, is accepted as well. It adds to
    // the list, since "a1" was not provisioned and so is not replaced.
    wait(config.onProvision(R"({"sipusername":"205","sippassword":"pw","subdomain":"acme"})"));
    ASSERT_EQ(service->accounts().size(), 2);
    EXPECT_EQ(service->accounts().at(1).authUser, "205");
    EXPECT_TRUE(service->accounts().at(1).remote);
}

TEST_F(SipServiceTest, DeletingTheLastAccountUnregistersAndForgetsEverything) {
    boot({account("a1", "201")});
    lines.of("201")->reportRegistration(RegistrationState::Registered);
    // With no account left, the saved list is removed from the preferences rather than stored
    // empty, and the password leaves the credential store too.
    wait(service->deleteAccount("a1"));
    EXPECT_TRUE(service->accounts().isEmpty());
    EXPECT_FALSE(service->activeAccount());
    EXPECT_EQ(lines.stops, 1);
    EXPECT_FALSE(preferences.contains("sip_accounts"));
    EXPECT_TRUE(credentials.secrets.empty());
}

TEST_F(SipServiceTest, DeletingOneOfSeveralRemovesOnlyIt) {
    boot({account("a1", "201"), account("a2", "202")}, "a1");
    // The deleted account was the active one, so the remaining account has to take over as active.
    wait(service->deleteAccount("a1"));
    ASSERT_EQ(service->accounts().size(), 1);
    EXPECT_EQ(service->activeAccount()->id, "a2");
}

TEST_F(SipServiceTest, CallStatisticsAreSampledEveryTenSecondsAndFlushedAtTheEnd) {
    FakeLine& line = registeredLine();
    FakeMedia media;
    // Times are in seconds and become whole milliseconds: a jitter of 0.0031 is shown as 3 and a
    // round trip of 0.12 as 120. Loss is 5 out of 5 + 995 packets, or 0.5 percent.
    media.stats = {
        {"inbound-rtp", {{"jitter", 0.0031}, {"packetsLost", 5}, {"packetsReceived", 995}}},
        {"remote-inbound-rtp", {{"roundTripTime", 0.12}}}};
    const auto call = outgoing("c1");
    call->mediaSession = &media;
    line.reportCall(call, CallState::CallInitiation, sip::Originator::Local);
    line.reportCall(call, CallState::Confirmed);
    // The first sample is taken as soon as the call is answered; the next follows ten seconds
    // later.
    EXPECT_EQ(media.statisticsAsked, 1);
    clock.advance(10s);
    EXPECT_EQ(media.statisticsAsked, 2);
    EXPECT_EQ(PresenceService::callFigures().rttMs, 120);
    EXPECT_EQ(PresenceService::callFigures().jitterMs, 3);
    EXPECT_DOUBLE_EQ(PresenceService::callFigures().lossPct, 0.5);
    EXPECT_TRUE(PresenceService::callFigures().inCall);
    // Counted just before the end, so that exactly one more heartbeat can be checked. It still
    // carries the last round trip but already says that no call is in progress.
    const std::size_t beatsBefore = beats.size();
    line.reportCall(call, CallState::Ended, sip::Originator::Remote);
    EXPECT_FALSE(PresenceService::callFigures().inCall);
    ASSERT_EQ(beats.size(), beatsBefore + 1) << "a last heartbeat reports the call";
    EXPECT_EQ(beats.back().callRttMs, 120);
    EXPECT_FALSE(beats.back().inCall);
    // Three samples in all: at the answer, after ten seconds and at the end. Another ten seconds
    // must not add a fourth.
    clock.advance(10s);
    EXPECT_EQ(media.statisticsAsked, 3) << "sampling stopped with the call";
}

} // namespace
} // namespace zadi::app::test
