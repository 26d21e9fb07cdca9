// Device identity, pairing against the simulated central server, and applying desired
// configuration once per version.

#include "remote_config_fixture.h"

#include "doubles/held_credential_store.h"

#include "doubles/fake_secure_random.h"
#include "json/nested.h"

#include <QRegularExpression>
#include <QSignalSpy>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace std::chrono_literals;
using nlohmann::ordered_json;
using zadi::app::JsonReply;
using zadi::app::MalformedReply;
using zadi::app::RemoteConfig;
using zadi::test::Handlers;
using zadi::test::RemoteConfigTest;

namespace {

// Parses literal text into the shared reply that onPresenceReply() takes, which lets a test feed a
// heartbeat answer without any request. The other way in is startPairing() and poll() against the
// simulator, where a bind command or a scripted answer decides what comes back. Both ways lead to
// the same applying of settings and provisioning text, seen through the recording handlers, the
// applied versions and the preferences. An applied version of -1 means that none is in force.
// Configs made by makeConfig() within one test share one preferences store, so a second one acts
// as a restart.
JsonReply reply(const char* text) {
    return std::make_shared<const ordered_json>(ordered_json::parse(text));
}

TEST_F(RemoteConfigTest, FirstStartMakesAndKeepsARandomDeviceId) {
    const QString id = config().deviceId();
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{32}$").match(id).hasMatch()) << id.toStdString();
    EXPECT_EQ(prefs().getString("rc_device_id"), id);
    // A second config over the same preferences must read the stored id, not draw a new one.
    EXPECT_EQ(makeConfig(sim().host())->deviceId(), id);
    zadi::test::wait(config().reset());
    EXPECT_EQ(config().deviceId(), id);
    EXPECT_EQ(prefs().getString("rc_device_id"), id);
}

TEST_F(RemoteConfigTest, DeviceIdWritesEveryByteAsTwoDigits) {
    // The fixture's own config stored an id during SetUp, and init() would reuse it instead of
    // drawing random bytes.
    prefs().remove("rc_device_id");
    zadi::platform::FakeSecureRandom random;
    RemoteConfig::Dependencies deps;
    deps.preferences = &prefs();
    deps.random = &random;
    RemoteConfig config(std::move(deps));
    zadi::test::wait(config.init());
    // The sixteen bytes 0 to 15 give 32 digits. Without the leading zeros they would shrink to
    // "0123456789abcdef", half the length expected of an id.
    EXPECT_EQ(config.deviceId(), "000102030405060708090a0b0c0d0e0f");
}

TEST_F(RemoteConfigTest, InitReadsProtectedOrLegacyTokenAndStoredSettings) {
    prefs().setString("rc_device_token", zadi::test::wait(protector().protect("tok-protected")));
    prefs().setString("rc_settings", R"({"dnd":true,"blf_enabled":false})");
    auto loaded = makeConfig(sim().host());
    EXPECT_EQ(loaded->token(), "tok-protected");
    EXPECT_EQ(loaded->settings().value("dnd"), QVariant(true));
    EXPECT_EQ(loaded->settings().value("blf_enabled"), QVariant(false));
    // Settings loaded from the store do not count as an applied version, so the next versioned
    // reply is still applied.
    EXPECT_EQ(loaded->appliedSettingsVersion(), -1);

    // A token without the protection prefix is taken as it stands. Settings that are valid JSON
    // but not an object, like text that is cut off, load as empty and do not make init() fail.
    prefs().setString("rc_device_token", "legacy-plain");
    prefs().setString("rc_settings", R"(["not","an","object"])");
    loaded = makeConfig(sim().host());
    EXPECT_EQ(loaded->token(), "legacy-plain");
    EXPECT_TRUE(loaded->settings().isEmpty());

    prefs().setString("rc_settings", "{truncated");
    EXPECT_TRUE(makeConfig(sim().host())->settings().isEmpty());
}

// A keyring that is slow to give the token's key (its unlock prompt is open) holds up neither
// the start-up nor what the preferences hold: the device id and the settings are there at once,
// and the token once the key arrives.
TEST_F(RemoteConfigTest, InitDoesNotWaitForTheKeyringForTheIdAndSettings) {
    zadi::test::HeldCredentialStore keyring;
    keyring.hold = false;
    zadi::platform::TokenProtector keyringProtector(keyring);
    prefs().setString("rc_device_token", zadi::test::wait(keyringProtector.protect("tok-held")));
    prefs().setString("rc_settings", R"({"dnd":true})");
    const QString deviceId = config().deviceId();

    keyring.hold = true;
    zadi::platform::TokenProtector nextRun(keyring);
    RemoteConfig::Dependencies deps;
    deps.preferences = &prefs();
    deps.centralHost = sim().host();
    deps.tokenProtector = &nextRun;
    RemoteConfig loaded(std::move(deps));
    bool done = false;
    QCoro::connect(loaded.init(), &loaded, [&done] { done = true; });
    EXPECT_FALSE(done);
    EXPECT_EQ(loaded.deviceId(), deviceId);
    EXPECT_EQ(loaded.settings().value("dnd"), QVariant(true));
    EXPECT_EQ(loaded.token(), QString());
    keyring.release();
    EXPECT_TRUE(done);
    EXPECT_EQ(loaded.token(), "tok-held");
}

TEST_F(RemoteConfigTest, PairsThroughTheCentralServer) {
    Handlers handlers;
    handlers.attach(config());
    QSignalSpy changed(&config(), &RemoteConfig::changed);

    ASSERT_TRUE(zadi::test::wait(config().startPairing()));
    EXPECT_TRUE(QRegularExpression("^[0-9]{6}$").match(config().code()).hasMatch());
    // Counted before the first poll, so this one signal belongs to startPairing() alone.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(zadi::test::wait(config().poll()), "pending");
    EXPECT_TRUE(config().token().isEmpty());

    // The provisioning text is itself JSON but travels as a string, and the handler must get it
    // character for character.
    const char* text = R"({"sipusername":"201","subdomain":"acme"})";
    sim().command({{"cmd", "bind"},
                   {"code", config().code()},
                   {"token", "tok-1"},
                   {"desired", QJsonObject{{"settings_version", 4},
                                           {"settings", QJsonObject{{"dnd", true}}},
                                           {"provision_version", 7},
                                           {"provisioning_text", text}}}});
    // One bound poll does everything: it takes the token, stores it protected, runs both handlers
    // and records versions 7 and 4.
    EXPECT_EQ(zadi::test::wait(config().poll()), "bound");
    EXPECT_EQ(config().token(), "tok-1");
    EXPECT_EQ(storedToken(), "tok-1");
    EXPECT_EQ(handlers.provisioned, QStringList{text});
    ASSERT_EQ(handlers.settings.size(), 1);
    EXPECT_EQ(handlers.settings[0].value("dnd"), QVariant(true));
    EXPECT_EQ(config().appliedProvisionVersion(), 7);
    EXPECT_EQ(config().appliedSettingsVersion(), 4);
    EXPECT_EQ(prefs().getString("rc_settings"), R"({"dnd":true})");
    EXPECT_FALSE(config().code().isEmpty()); // a bound poll does not clear the code
    EXPECT_GE(changed.count(), 2);

    // Asking again for a code once bound answers true and clears the code.
    EXPECT_TRUE(zadi::test::wait(config().startPairing()));
    EXPECT_TRUE(config().code().isEmpty());

    const auto requests = sim().requests();
    // The entries are indexed below, so the test has to stop here if there are too few.
    ASSERT_GE(requests.size(), 3);
    EXPECT_EQ(requests[0]["path"].toString(), "/pair/start");
    // The body is compared as text, so the order of the keys and the lack of spaces are part of
    // what is checked.
    EXPECT_EQ(requests[0]["body"].toString(),
              R"({"device_id":")" + config().deviceId() +
                  R"(","platform":"linux","model":"pc-1","os":"Debian GNU/Linux 12 bookworm",)"
                  R"("app_version":"0.1","brand":"quorvix"})");
    EXPECT_EQ(zadi::test::CentralSim::header(requests[0], "Content-Type"),
              "application/json; charset=utf-8");
    EXPECT_EQ(requests[1]["path"].toString(), "/pair/poll");
    EXPECT_EQ(requests[1]["body"].toString(), R"({"device_id":")" + config().deviceId() + R"("})");
}

TEST_F(RemoteConfigTest, WithoutACentralServerNothingIsAsked) {
    auto offline = makeConfig(QString());
    EXPECT_FALSE(offline->available());
    EXPECT_FALSE(zadi::test::wait(offline->startPairing()));
    EXPECT_EQ(zadi::test::wait(offline->poll()), "unavailable");
    // The simulator sees nothing from the fixture's own config either, which shows that init()
    // sends no request.
    EXPECT_TRUE(sim().requests().isEmpty());
}

TEST_F(RemoteConfigTest, PairingFailuresAnswerErroAndAreLogged) {
    sim().script("/pair/poll", {{"status", 500}, {"body", "{}"}});
    EXPECT_EQ(zadi::test::wait(config().poll()), "erro");
    // An array is valid JSON but not the object a poll needs, so it ends in "erro" just as the
    // status 500 does.
    sim().script("/pair/poll", {{"body", "[]"}});
    EXPECT_EQ(zadi::test::wait(config().poll()), "erro");
    sim().script("/pair/start", {{"body", "not json"}});
    EXPECT_FALSE(zadi::test::wait(config().startPairing()));

    auto unreachable = makeConfig(sim().command({{"cmd", "closed_host"}})["host"].toString());
    EXPECT_EQ(zadi::test::wait(unreachable->poll()), "erro");

    // Four calls fail but three lines are logged: the array body answered with status 200 leaves
    // none. The log is shared by both configs, so the unreachable host's line comes last.
    ASSERT_EQ(log().lines.size(), 3u);
    EXPECT_EQ(log().lines[0], "RemoteConfig /pair/poll -> 500");
    EXPECT_TRUE(log().lines[1].startsWith("RemoteConfig /pair/start falhou: "));
    EXPECT_EQ(log().lines[2], "RemoteConfig /pair/poll falhou: Sem conexão com o servidor.");
}

// A central server that takes longer than the screen's 5 s between polls: no poll starts while
// one is waiting, so at most one connection is held, and that one until the deadline.
TEST_F(RemoteConfigTest, OnePollAtATime) {
    sim().script("/pair/poll", {{"hang", true}});
    QString first;
    auto waiting = [&]() -> QCoro::Task<void> { first = co_await config().poll(); }();
    ASSERT_TRUE(sim().waitForRequests("/pair/poll", 1));
    for (int tick = 0; tick < 5; ++tick) {
        clock().advance(5s);
        EXPECT_EQ(zadi::test::wait(config().poll()), "aguardando");
    }
    EXPECT_EQ(sim().requests("/pair/poll").size(), 1);
    EXPECT_EQ(sim().command({{"cmd", "connections"}})["most"].toInt(), 1);
    clock().advance(5s);
    ASSERT_TRUE(zadi::test::spinUntil([&] { return !first.isEmpty(); }));
    EXPECT_EQ(first, "erro");
    EXPECT_EQ(log().lines.back(),
              "RemoteConfig /pair/poll falhou: O servidor não respondeu a tempo.");
    sim().command({{"cmd", "release"}});
    EXPECT_EQ(zadi::test::wait(config().poll()), "unknown");
}

// Replies nested far deeper than the server's real ones, at the top or inside a member the phone
// reads (the code it shows, the settings it keeps): each is an unreadable reply, and nothing of
// it reaches the device's state.
TEST_F(RemoteConfigTest, RepliesNestedPastTheLimitAreUnreadable) {
    const std::string deep = zadi::test::nested(R"({"a":)", "}", 150'000);
    sim().script("/pair/start", {{"body", QString::fromStdString(deep)}});
    EXPECT_FALSE(zadi::test::wait(config().startPairing()));
    sim().script("/pair/start", {{"body", QString::fromStdString(R"({"code":)" + deep + "}")}});
    EXPECT_FALSE(zadi::test::wait(config().startPairing()));
    sim().script("/pair/poll",
                 {{"body", QString::fromStdString(
                               R"({"status":"bound","token":"t","settings_version":1,"settings":)" +
                               deep + "}")}});
    EXPECT_EQ(zadi::test::wait(config().poll()), "erro");
    EXPECT_TRUE(config().token().isEmpty());
    EXPECT_TRUE(config().settings().isEmpty());
    ASSERT_EQ(log().lines.size(), 3u);
    EXPECT_EQ(log().lines[0], "RemoteConfig /pair/start falhou: JSON aninhado além de 64 níveis");
    EXPECT_EQ(log().lines[2], "RemoteConfig /pair/poll falhou: JSON aninhado além de 64 níveis");

    // Stored settings that deep (a preferences file written by something else) are dropped.
    prefs().setString("rc_settings", QString::fromStdString(R"({"dnd":)" + deep + "}"));
    EXPECT_TRUE(makeConfig(sim().host())->settings().isEmpty());
}

// A code longer than the pairing screen shows is refused like a failed request: the screen then
// offers "Tentar de novo" instead of a code that runs off its edge.
TEST_F(RemoteConfigTest, APairingCodeTooLongToShowIsRefused) {
    sim().script("/pair/start", {{"json", QJsonObject{{"code", "ABCDEF123456"}}}});
    ASSERT_TRUE(zadi::test::wait(config().startPairing()));
    for (const qsizetype length : {13, 3000}) {
        sim().script("/pair/start", {{"json", QJsonObject{{"code", QString(length, u'7')}}}});
        QSignalSpy changed(&config(), &RemoteConfig::changed);
        EXPECT_FALSE(zadi::test::wait(config().startPairing())) << length;
        EXPECT_EQ(config().code(), "ABCDEF123456");
        EXPECT_EQ(changed.count(), 0);
        EXPECT_EQ(log().lines.back(),
                  QStringLiteral("RemoteConfig /pair/start: código de %1 caracteres").arg(length));
    }
}

TEST_F(RemoteConfigTest, AMalformedExpiryFailsThePairingStartAndKeepsTheCode) {
    // The expiry may be absent, and the code is still accepted.
    sim().script("/pair/start", {{"json", QJsonObject{{"code", "111111"}}}});
    ASSERT_TRUE(zadi::test::wait(config().startPairing()));
    EXPECT_EQ(config().code(), "111111");
    // The expiry is text instead of a number. It is checked before the new code is taken, so
    // 111111 stays and 222222 is never shown.
    sim().script("/pair/start", {{"json", QJsonObject{{"code", "222222"}, {"expires_in", "600"}}}});
    EXPECT_THROW(zadi::test::wait(config().startPairing()), MalformedReply);
    EXPECT_EQ(config().code(), "111111");
    // A well-formed reply without a code is no exception: the start answers false and the old code
    // is cleared.
    sim().script("/pair/start", {{"json", QJsonObject{{"status", "pending"}}}});
    EXPECT_FALSE(zadi::test::wait(config().startPairing()));
    EXPECT_EQ(config().code(), "");
}

TEST_F(RemoteConfigTest, ABoundReplyWithoutTokenKeepsTheOldOneAndStillApplies) {
    // Pairing comes before the handlers are attached, so the single settings call counted below
    // can only come from the scripted reply.
    pair("tok-1");
    Handlers handlers;
    handlers.attach(config());
    // An empty token in a bound reply must not overwrite the working one, while the settings
    // beside it are applied as usual.
    sim().script("/pair/poll", {{"json", QJsonObject{{"status", "bound"},
                                                     {"token", ""},
                                                     {"settings_version", 2},
                                                     {"settings", QJsonObject{{"dnd", false}}}}}});
    EXPECT_EQ(zadi::test::wait(config().poll()), "bound");
    EXPECT_EQ(config().token(), "tok-1");
    EXPECT_EQ(storedToken(), "tok-1");
    EXPECT_EQ(config().appliedSettingsVersion(), 2);
    EXPECT_EQ(handlers.settings.size(), 1);
}

TEST_F(RemoteConfigTest, RevocationForgetsTokenAndVersionsButKeepsSettings) {
    for (const char* how : {"revoked", "unknown", "heartbeat"}) {
        SCOPED_TRACE(how);
        // The same config goes through all three rounds, so the simulator is reset to let the
        // device pair afresh each time.
        sim().command({{"cmd", "reset"}});
        pair("tok-1", {{"settings_version", 1}, {"settings", QJsonObject{{"dnd", true}}}});
        // From the second round on this also proves the version was forgotten: version 1 was
        // applied in the round before and would otherwise be skipped as already known.
        ASSERT_EQ(config().appliedSettingsVersion(), 1);
        QSignalSpy changed(&config(), &RemoteConfig::changed);
        if (QString(how) == "heartbeat") {
            // A heartbeat answer can revoke the device too, with the same effect as a poll, and
            // signals the change once.
            zadi::test::wait(config().onPresenceReply(reply(R"({"auth":"revoked"})")));
            EXPECT_EQ(changed.count(), 1);
        } else {
            sim().script("/pair/poll", {{"json", QJsonObject{{"status", how}}}});
            EXPECT_EQ(zadi::test::wait(config().poll()), how);
        }
        EXPECT_EQ(config().token(), "");
        EXPECT_FALSE(prefs().contains("rc_device_token"));
        EXPECT_EQ(config().appliedSettingsVersion(), -1);
        EXPECT_EQ(config().appliedProvisionVersion(), -1);
        // The user's settings outlive the pairing, both in memory and in the store. Only reset()
        // drops them.
        EXPECT_EQ(config().settings().value("dnd"), QVariant(true));
        EXPECT_TRUE(prefs().contains("rc_settings"));
    }
}

TEST_F(RemoteConfigTest, ResetForgetsPairingAndSettings) {
    pair("tok-1", {{"settings_version", 1}, {"settings", QJsonObject{{"dnd", true}}}});
    QSignalSpy changed(&config(), &RemoteConfig::changed);
    zadi::test::wait(config().reset());
    EXPECT_EQ(config().token(), "");
    EXPECT_EQ(config().code(), "");
    // Unlike a revocation, a reset clears the settings as well, and the whole of it is announced
    // by one signal.
    EXPECT_TRUE(config().settings().isEmpty());
    EXPECT_FALSE(prefs().contains("rc_settings"));
    EXPECT_FALSE(prefs().contains("rc_device_token"));
    EXPECT_EQ(changed.count(), 1);
}

// Each step is one heartbeat reply with "auth" "ok", applied in order to one device.
struct VersionStep {
    const char* reply;
    qint64 settingsVersion;  // applied afterwards
    qint64 provisionVersion; // applied afterwards
    int settingsCalls;       // handler calls so far
    int provisionCalls;
};

struct VersionCase {
    const char* name;
    // Run in order on one config, so what a step expects depends on the steps before it.
    std::vector<VersionStep> steps;
};

// Each case gets a fixture of its own and so starts with both versions at -1.
class DesiredVersionTest : public RemoteConfigTest,
                           public testing::WithParamInterface<VersionCase> {};

TEST_P(DesiredVersionTest, AppliesEachVersionOnce) {
    Handlers handlers;
    handlers.attach(config());
    for (const auto& step : GetParam().steps) {
        SCOPED_TRACE(step.reply);
        zadi::test::wait(config().onPresenceReply(reply(step.reply)));
        EXPECT_EQ(config().appliedSettingsVersion(), step.settingsVersion);
        EXPECT_EQ(config().appliedProvisionVersion(), step.provisionVersion);
        // Totals since the start of the case, so a reply that is ignored repeats the count of the
        // step before.
        EXPECT_EQ(handlers.settings.size(), step.settingsCalls);
        EXPECT_EQ(handlers.provisioned.size(), step.provisionCalls);
    }
}

// A version is applied when it differs from the applied one, not only when it is higher: after 5,
// another 5 is ignored but 2 is applied. A missing or null version counts as -1. Settings without
// one are therefore skipped at first, since -1 equals -1, but applied after version 3, which sets
// the version back to -1. An empty text or settings that are not an object leave the version
// alone, while an empty object is applied. The auth value must be exactly "ok", in lower case.
INSTANTIATE_TEST_SUITE_P(
    Replies, DesiredVersionTest,
    testing::Values(
        VersionCase{"SettingsWithoutVersionWaitForAnAppliedOne",
                    {{R"({"auth":"ok","settings":{"dnd":true}})", -1, -1, 0, 0},
                     {R"({"auth":"ok","settings_version":3,"settings":{"dnd":true}})", 3, -1, 1, 0},
                     {R"({"auth":"ok","settings":{"dnd":false}})", -1, -1, 2, 0}}},
        VersionCase{
            "SameProvisionVersionIsIgnoredLowerIsApplied",
            {{R"({"auth":"ok","provision_version":5,"provisioning_text":"a"})", -1, 5, 0, 1},
             {R"({"auth":"ok","provision_version":5,"provisioning_text":"b"})", -1, 5, 0, 1},
             {R"({"auth":"ok","provision_version":2,"provisioning_text":"c"})", -1, 2, 0, 2},
             {R"({"auth":"ok","provision_version":null,"provisioning_text":"d"})", -1, -1, 0, 3}}},
        VersionCase{
            "EmptyTextOrNonObjectSettingsApplyNothing",
            {{R"({"auth":"ok","provision_version":1,"provisioning_text":""})", -1, -1, 0, 0},
             {R"({"auth":"ok","settings_version":1,"settings":"dnd"})", -1, -1, 0, 0},
             {R"({"auth":"ok","settings_version":1,"settings":null})", -1, -1, 0, 0}}},
        VersionCase{"OnlyAuthOkApplies",
                    {{R"({"auth":"pending","settings_version":1,"settings":{}})", -1, -1, 0, 0},
                     {R"({"settings_version":1,"settings":{}})", -1, -1, 0, 0},
                     {R"({"auth":"OK","settings_version":1,"settings":{}})", -1, -1, 0, 0},
                     {R"({"auth":"ok","settings_version":1,"settings":{}})", 1, -1, 1, 0}}}),
    zadi::test::CaseName());

TEST_F(RemoteConfigTest, VersionsThatAreNotIntegersFailTheWholeReply) {
    Handlers handlers;
    handlers.attach(config());
    // The second reply has a good settings version, 3, but a provision version of 1.0, which
    // parses as a floating-point number. Nothing is applied, so both versions must be checked
    // before either is used. The last number is 2^64 - 1, too big for a signed 64-bit version; a
    // plain cast would make it -1, the mark for no version.
    for (
        const char* bad :
        {R"({"auth":"ok","settings_version":"3","settings":{"dnd":true},"provision_version":1,"provisioning_text":"x"})",
         R"({"auth":"ok","settings_version":3,"settings":{"dnd":true},"provision_version":1.0,"provisioning_text":"x"})",
         R"({"auth":"ok","settings_version":true,"settings":{"dnd":true}})",
         R"({"auth":"ok","settings_version":18446744073709551615,"settings":{"dnd":true}})"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(zadi::test::wait(config().onPresenceReply(reply(bad))), MalformedReply);
        EXPECT_TRUE(handlers.settings.isEmpty());
        EXPECT_TRUE(handlers.provisioned.isEmpty());
        EXPECT_TRUE(config().settings().isEmpty());
        EXPECT_EQ(config().appliedSettingsVersion(), -1);
    }

    // A bound poll with a bad version keeps even the token out.
    sim().script("/pair/poll", {{"json", QJsonObject{{"status", "bound"},
                                                     {"token", "tok-9"},
                                                     {"provision_version", "2"}}}});
    // The versions are checked before the token is taken, so a failed poll leaves the device
    // unpaired in memory and in the store.
    EXPECT_THROW(zadi::test::wait(config().poll()), MalformedReply);
    EXPECT_EQ(config().token(), "");
    EXPECT_FALSE(prefs().contains("rc_device_token"));
}

TEST_F(RemoteConfigTest, HandlerFailuresAreLoggedAndRetriedOnTheNextReply) {
    Handlers handlers;
    handlers.attach(config());
    handlers.failProvision = "Nenhuma conta válida encontrada no QR.";
    handlers.failSettings = "dispositivo recusado";
    const char* desired = R"({"auth":"ok","provision_version":2,"provisioning_text":"{}",)"
                          R"("settings_version":6,"settings":{"audio_input":"mic2"}})";
    // Provisioning runs first, and its failure does not keep the settings handler from running.
    // Neither exception reaches the caller.
    zadi::test::wait(config().onPresenceReply(reply(desired)));
    EXPECT_EQ(config().appliedProvisionVersion(), -1);
    EXPECT_EQ(config().appliedSettingsVersion(), -1);
    // The new settings are already in memory when the handler fails, but they are not stored and
    // their version stays at -1.
    EXPECT_EQ(config().settings().value("audio_input"), QVariant("mic2"));
    EXPECT_FALSE(prefs().contains("rc_settings"));
    ASSERT_EQ(log().lines.size(), 2u);
    EXPECT_EQ(log().lines[0],
              "provisionamento remoto falhou: Nenhuma conta válida encontrada no QR.");
    EXPECT_EQ(log().lines[1], "settings remoto falhou: dispositivo recusado");

    handlers.failProvision.clear();
    handlers.failSettings.clear();
    // The same reply works a second time because neither 2 nor 6 was recorded as applied.
    zadi::test::wait(config().onPresenceReply(reply(desired)));
    EXPECT_EQ(config().appliedProvisionVersion(), 2);
    EXPECT_EQ(config().appliedSettingsVersion(), 6);
    // The handlers record a call before they fail, so the two calls are the failed try and the
    // successful one.
    EXPECT_EQ(handlers.provisioned.size(), 2);
    EXPECT_EQ(handlers.settings.size(), 2);
    EXPECT_EQ(prefs().getString("rc_settings"), R"({"audio_input":"mic2"})");
}

} // namespace
