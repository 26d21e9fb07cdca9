// Account passwords and the credential store: a store that is slow to answer (a keyring asking
// its user to unlock it), that has no password for an account, or that does not keep one, never
// holds up the phone and never leaves a line signing in without its password.

#include "sip_service_fixture.h"

#include "doubles/held_credential_store.h"

namespace zadi::app::test {
namespace {

class PasswordsTest : public SipServiceTest {
protected:
    void SetUp() override {
        SipServiceTest::SetUp();
        store = &held;
        make();
        QObject::connect(service.get(), &SipService::passwordNotKept, [this] { ++notKept; });
    }
    // Stores the accounts as a saved profile holds them, with these stored passwords.
    void stored(const QList<SipAccount>& accounts, const std::map<QString, QString>& secrets) {
        preferences.setString(QStringLiteral("sip_accounts"),
                              SipAccount::encodeStoredList(accounts));
        for (const auto& [id, secret] : secrets)
            held.memory.secrets[QStringLiteral("sip:") + id] = secret;
    }
    bool needsPassword(int index) const {
        return service->accountList().at(index).toMap().value("needsPassword").toBool();
    }

    zadi::test::HeldCredentialStore held;
    int notKept = 0;
};

// The boot ends, and the window shows, while the keyring holds every read; each line starts the
// moment its own password arrives, with that password.
TEST_F(PasswordsTest, AKeyringThatIsSlowToAnswerHoldsUpNeitherTheBootNorTheOtherLines) {
    stored({account("a1", "201"), account("a2", "202")},
           {{"a1", "secret201"}, {"a2", "secret202"}});
    std::optional<SipAccount> active;
    wait([&]() -> QCoro::Task<void> { active = co_await service->loadSavedAccount(); }());
    ASSERT_TRUE(active.has_value());
    wait(service->startAll());
    EXPECT_EQ(lines.of("201"), nullptr) << "a line started without its password";
    EXPECT_EQ(service->status(), QStringLiteral("Registrando…"));

    held.release();
    ASSERT_NE(lines.of("201"), nullptr);
    ASSERT_NE(lines.of("202"), nullptr);
    EXPECT_EQ(lines.of("201")->settings.password, "secret201");
    EXPECT_EQ(lines.of("202")->settings.password, "secret202");
    lines.of("201")->reportRegistration(RegistrationState::Registered);
    EXPECT_EQ(service->status(), QStringLiteral("Online"));
}

// Changes saved while a stored password is still being read keep that stored password.
TEST_F(PasswordsTest, SavingWhileAPasswordIsReadKeepsTheStoredOne) {
    stored({account("a1", "201")}, {{"a1", "secret201"}});
    loadAndStart();
    wait(service->setDisplayName("a1", "Recepção"));
    wait(service->addAccount(account("a2", "202")));
    held.release();
    EXPECT_EQ(held.memory.secrets["sip:a1"], "secret201");
    EXPECT_EQ(held.memory.secrets["sip:a2"], "secret202");
    EXPECT_EQ(lines.of("201")->settings.password, "secret201");
}

// An account without a stored password signs in with nothing: it says so, asks the window for
// the password, and the password typed starts its line and is stored.
TEST_F(PasswordsTest, AMissingPasswordIsAskedForAndTheOneGivenIsUsedAndStored) {
    held.hold = false;
    stored({account("a1", "201"), account("a2", "202")}, {{"a2", "secret202"}});
    preferences.setString(QStringLiteral("active_account_id"), QStringLiteral("a1"));
    loadAndStart();
    EXPECT_EQ(lines.of("201"), nullptr);
    ASSERT_NE(lines.of("202"), nullptr);
    EXPECT_EQ(service->status(), QStringLiteral("Senha necessária"));
    EXPECT_TRUE(needsPassword(0));
    EXPECT_FALSE(needsPassword(1));
    EXPECT_TRUE(service->activeAccountMap().value("needsPassword").toBool());
    clock.advance(60s);
    EXPECT_EQ(service->status(), QStringLiteral("Senha necessária")) << "not a failed sign-in";

    service->providePassword("a1", "typed-201");
    ASSERT_NE(lines.of("201"), nullptr);
    EXPECT_EQ(lines.of("201")->settings.password, "typed-201");
    EXPECT_FALSE(needsPassword(0));
    EXPECT_EQ(held.memory.secrets["sip:a1"], "typed-201");
    EXPECT_EQ(service->status(), QStringLiteral("Registrando…"));
}

// A store that refuses every write: the phone says so once, and every password still works for
// the rest of the run.
TEST_F(PasswordsTest, PasswordsTheStoreDoesNotKeepAreSaidOnceAndWorkForTheRun) {
    held.hold = false;
    held.memory.failWrites = true;
    wait(service->addAccount(account("a1", "201")));
    wait(service->addAccount(account("a2", "202")));
    wait(service->setDisplayName("a1", "Recepção"));
    EXPECT_EQ(notKept, 1);
    EXPECT_EQ(lines.of("201")->settings.password, "secret201");
    EXPECT_EQ(lines.of("202")->settings.password, "secret202");
    EXPECT_TRUE(held.memory.secrets.empty());
    EXPECT_TRUE(std::any_of(log->lines.begin(), log->lines.end(), [](const QString& line) {
        return line.contains("guardar falhou") && !line.contains("secret20");
    }));

    // The next start has no password for either: both ask for it.
    make();
    loadAndStart();
    EXPECT_TRUE(needsPassword(0));
    EXPECT_TRUE(needsPassword(1));
}

// A keyring that holds a write (its prompt is open) does not hold the new account's line, and a
// removal asked for later still happens after the write: no password of a removed account stays.
TEST_F(PasswordsTest, WritesAreNotWaitedForAndKeepTheirOrder) {
    wait(service->addAccount(account("a1", "201")));
    ASSERT_NE(lines.of("201"), nullptr) << "the line waited for the credential store";
    EXPECT_EQ(lines.of("201")->settings.password, "secret201");
    wait(service->addAccount(account("a2", "202")));
    wait(service->removeAccount("a1"));
    held.release();
    EXPECT_EQ(held.memory.secrets.count("sip:a1"), 0u);
    EXPECT_EQ(held.memory.secrets["sip:a2"], "secret202");
}

// A TURN server's password is kept like the account's own: in the credential store under its
// own key, never in the preferences file; at the next start the line waits for it, and its
// calls go through the relay with it. Removing the account removes it too.
TEST_F(PasswordsTest, TurnPasswordsLiveInTheCredentialStoreAndReachTheLine) {
    SipAccount withRelay =
        account("a1", "201")
            .copyWith({
                .stunServer = QStringLiteral("stun:stun.pbx.test"),
                .turnServer = QStringLiteral("turns:relay.pbx.test:443?transport=tcp"),
                .turnUser = QStringLiteral("relay-201"),
                .turnPassword = QStringLiteral("relay-secret"),
            });
    held.hold = false;
    wait(service->addAccount(withRelay));
    EXPECT_EQ(held.memory.secrets["turn:a1"], "relay-secret");
    const QString saved = preferences.getString(QStringLiteral("sip_accounts")).value_or("");
    EXPECT_TRUE(saved.contains("relay.pbx.test")) << saved.toStdString();
    EXPECT_FALSE(saved.contains("relay-secret")) << saved.toStdString();
    EXPECT_FALSE(std::any_of(log->lines.begin(), log->lines.end(),
                             [](const QString& line) { return line.contains("relay-secret"); }));

    held.hold = true;
    make();
    std::optional<SipAccount> active;
    wait([&]() -> QCoro::Task<void> { active = co_await service->loadSavedAccount(); }());
    wait(service->startAll());
    held.releaseOne(); // the account's password: the TURN one is still being read
    EXPECT_EQ(lines.of("201"), nullptr) << "the line started without its relay's password";
    held.release();
    ASSERT_NE(lines.of("201"), nullptr);
    const media::IceServers& servers = lines.of("201")->settings.iceServers;
    ASSERT_EQ(servers.turn.size(), 1u);
    EXPECT_EQ(servers.turn[0],
              (media::TurnServer{"relay.pbx.test", 443, media::TurnServer::Transport::Tls,
                                 "relay-201", "relay-secret"}));
    ASSERT_TRUE(servers.stun.has_value());
    EXPECT_EQ(servers.stun->host, "stun.pbx.test");

    wait(service->removeAccount("a1"));
    held.release();
    EXPECT_EQ(held.memory.secrets.count("turn:a1"), 0u);
}

// A TURN password the store does not have leaves the relay without it; the line does not wait.
TEST_F(PasswordsTest, AMissingTurnPasswordDoesNotHoldTheLine) {
    held.hold = false;
    stored({account("a1", "201")
                .copyWith({.turnServer = QStringLiteral("turn:relay.pbx.test"),
                           .turnUser = QStringLiteral("relay-201")})},
           {{"a1", "secret201"}});
    loadAndStart();
    ASSERT_NE(lines.of("201"), nullptr);
    ASSERT_EQ(lines.of("201")->settings.iceServers.turn.size(), 1u);
    EXPECT_EQ(lines.of("201")->settings.iceServers.turn[0].password, "");
}

} // namespace
} // namespace zadi::app::test
