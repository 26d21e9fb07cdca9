// Accounts: what a start finds in the store, the active account, passwords kept apart from the
// preferences, and the list operations.

#include "app/services/telephony/account_list.h"
#include "sip_service_fixture.h"

#include <deque>

namespace zadi::app::test {
namespace {

// Drives the SIP service through the fixture's in-memory preferences, credentials and fake lines,
// and checks what each account operation leaves in all of them. A table covers what loading makes
// of stored data; the tests after it add, remove, switch, import and clear accounts. Passwords are
// expected under "sip:" plus the account id in the credential store, while the list and the active
// id live in the preferences. The last tests overlap two changes on a manual clock and watch the
// list model that follows the service.
struct StoredCase {
    const char* name;
    const char* list;   // "sip_accounts"; nullptr: absent
    const char* single; // "sip_account"; nullptr: absent
    const char* activeId;
    const char* expectedActive; // "" when no account is loaded
};

class StoredAccounts : public SipServiceTest, public ::testing::WithParamInterface<StoredCase> {};

TEST_P(StoredAccounts, LoadTheListAndPickTheActiveAccount) {
    const StoredCase& c = GetParam();
    // A null field leaves its key unset, which is not the same as storing an empty value: an
    // absent list lets the older key count, while a stored "[]" does not.
    if (c.list)
        preferences.setString("sip_accounts", QString::fromUtf8(c.list));
    if (c.single)
        preferences.setString("sip_account", QString::fromUtf8(c.single));
    if (c.activeId)
        preferences.setString("active_account_id", QString::fromUtf8(c.activeId));
    std::optional<SipAccount> active;
    // The closure is a temporary that lives until the end of this full expression, so the
    // coroutine's captures stay valid only because wait is part of the same expression.
    wait([&]() -> QCoro::Task<void> { active = co_await service->loadSavedAccount(); }());
    // No account compares as an empty string, which is what "" in the table means.
    EXPECT_EQ(active ? active->authUser : QString(), QString::fromUtf8(c.expectedActive));
}

const char* threeAccounts = R"([{"id":"1","authUser":"201","domain":"pbx.test"},)"
                            R"({"id":"2","authUser":"202","domain":"pbx.test"},)"
                            R"({"id":"3","authUser":"203","domain":"pbx.test"}])";

// With the three accounts, active id "2" gives user 202, and "9" matches none, so the first
// account, 201, is taken. Unparsable JSON and a numeric authUser both load no account and raise no
// error.
INSTANTIATE_TEST_SUITE_P(
    Cases, StoredAccounts,
    ::testing::Values(
        StoredCase{"nothing", nullptr, nullptr, nullptr, ""},
        StoredCase{"activeIsTheSecond", threeAccounts, nullptr, "2", "202"},
        StoredCase{"unknownActiveIdGivesTheFirst", threeAccounts, nullptr, "9", "201"},
        StoredCase{"emptyListHidesTheOlderKey", "[]", R"({"authUser":"209"})", nullptr, ""},
        StoredCase{"olderSingleKey", nullptr, R"({"id":"7","authUser":"207"})", nullptr, "207"},
        StoredCase{"unreadableList", "{not json", nullptr, nullptr, ""},
        StoredCase{"wrongTypeInList", R"([{"authUser":201}])", nullptr, nullptr, ""}),
    [](const ::testing::TestParamInfo<StoredCase>& c) { return std::string(c.param.name); });

// Migration copies the older record into the list without its password, which goes to the
// credential store under the account's id, here "sip:7". The line must still receive it.
TEST_F(SipServiceTest, TheOlderSingleKeyBecomesTheListAndItsPasswordMovesToTheCredentialStore) {
    preferences.setString("sip_account",
                          R"({"id":"7","authUser":"207","domain":"pbx.test","password":"old-pw"})");
    loadAndStart();
    const QString stored = preferences.getString("sip_accounts").value_or(QString());
    // The quotes are part of the search, so only a complete JSON string 207 matches.
    EXPECT_TRUE(stored.contains("\"207\""));
    EXPECT_FALSE(stored.contains("old-pw"));
    EXPECT_TRUE(preferences.contains("sip_account")) << "the older key stays";
    EXPECT_EQ(credentials.secrets["sip:7"], "old-pw");
    EXPECT_EQ(lines.of("207")->settings.password, "old-pw");
}

TEST_F(SipServiceTest, PasswordsNeverReachThePreferences) {
    wait(service->addAccount(account("a1", "201")));
    wait(service->addAccount(account("a2", "202")));
    for (const auto& [key, value] : preferences.values) {
        if (const auto* text = std::get_if<QString>(&value)) {
            // The prefix secret20 covers both secret201 and secret202, the passwords of the two
            // accounts added above.
            EXPECT_FALSE(text->contains("secret20")) << key.toStdString();
        }
    }
    EXPECT_EQ(credentials.secrets["sip:a2"], "secret202");
    // The service is made anew and loads from the stores. As the preferences hold no password, the
    // one the line gets has to come from the credential store.
    make();
    loadAndStart();
    EXPECT_EQ(lines.of("201")->settings.password, "secret201");
    EXPECT_EQ(service->activeAccount()->id, "a2");
}

// An account is matched by id: a1 keeps index 0 and the list keeps its size. The new display name
// reaches the line because the line is replaced.
TEST_F(SipServiceTest, AddingAnExistingIdReplacesItInPlaceAndRestartsItsLine) {
    boot({account("a1", "201"), account("a2", "202")});
    FakeLine* before = lines.of("201");
    SipAccount changed = account("a1", "201");
    changed.displayName = "Recepção";
    wait(service->addAccount(changed));
    ASSERT_EQ(service->accounts().size(), 2);
    EXPECT_EQ(service->accounts().at(0).displayName, "Recepção");
    EXPECT_EQ(service->activeAccount()->id, "a1");
    // The earlier pointer is compared by address only and must not be dereferenced, since its line
    // has been replaced.
    EXPECT_NE(lines.of("201"), before);
    EXPECT_EQ(lines.of("201")->settings.displayName, "Recepção");
}

TEST_F(SipServiceTest, RemovingTheActiveAccountActivatesTheNextAndForgetsItsPassword) {
    boot({account("a1", "201"), account("a2", "202")}, "a1");
    wait(service->removeAccount("a1"));
    EXPECT_EQ(service->activeAccount()->id, "a2");
    EXPECT_EQ(lines.of("201"), nullptr);
    EXPECT_FALSE(credentials.secrets.contains("sip:a1"));
    wait(service->removeAccount("a2"));
    EXPECT_FALSE(service->activeAccount());
    // Removing the last account stores an empty list instead of dropping the key, so a later start
    // does not fall back to the older single key.
    EXPECT_EQ(preferences.getString("sip_accounts"), "[]");
}

TEST_F(SipServiceTest, SwitchingKeepsEveryLineRunning) {
    boot({account("a1", "201"), account("a2", "202")}, "a1");
    FakeLine* first = lines.of("201");
    wait(service->switchAccount("a2"));
    EXPECT_EQ(service->activeAccount()->id, "a2");
    EXPECT_EQ(preferences.getString("active_account_id"), "a2");
    EXPECT_EQ(lines.of("201"), first);
    // Two lines were made at boot, and the count shows that switching made no more.
    EXPECT_EQ(lines.made, 2);
    // An unknown id is ignored and the active account stays as it was.
    wait(service->switchAccount("nobody"));
    EXPECT_EQ(service->activeAccount()->id, "a2");
}

// Clearing empties the list, the three preference keys and the secrets, yet the active account
// remains in memory and no notification is sent.
TEST_F(SipServiceTest, ClearAccountForgetsStoredAccountsButNotTheActiveOne) {
    boot({account("a1", "201")});
    // The older key is set so that clearing has to remove it too; left behind, it would be read at
    // the next start once the list is absent.
    preferences.setString("sip_account", "{}");
    const int before = notifications;
    wait(service->clearAccount());
    EXPECT_TRUE(service->accounts().isEmpty());
    EXPECT_TRUE(service->activeAccount());
    EXPECT_FALSE(preferences.contains("sip_accounts"));
    EXPECT_FALSE(preferences.contains("sip_account"));
    EXPECT_FALSE(preferences.contains("active_account_id"));
    EXPECT_TRUE(credentials.secrets.empty());
    EXPECT_EQ(notifications, before);
}

// A new name is only stored and shown. The running line keeps the 201 it was started with, unlike
// addAccount with an existing id, which restarts the line.
TEST_F(SipServiceTest, DisplayNameChangesTheRecordButNotTheRunningLine) {
    boot({account("a1", "201")});
    wait(service->setDisplayName("a1", "Ana"));
    EXPECT_EQ(service->activeAccount()->displayName, "Ana");
    EXPECT_EQ(lines.of("201")->settings.displayName, "201");
    EXPECT_EQ(lines.made, 1);
}

// Each setter has to pass the store's exception on and leave the value in memory unchanged, so
// that what the service reports still agrees with what is stored.
TEST_F(SipServiceTest, AFailedWriteReachesTheCallerAndKeepsTheOldValue) {
    registeredLine();
    preferences.failWrites = true;
    EXPECT_THROW(wait(service->setDnd(true)), platform::PreferencesError);
    EXPECT_FALSE(service->dnd());
    EXPECT_THROW(wait(service->setSpeakerVolume(0.3)), platform::PreferencesError);
    EXPECT_EQ(service->speakerVolume(), 1.0);
    EXPECT_THROW(wait(service->setBlfExts({"202"})), platform::PreferencesError);
    EXPECT_TRUE(service->blfExts().isEmpty());
}

// Import matches by user and server, not by id: the entry new-id for 202 updates a2 at index 1 and
// takes over only the new password. User 203 matches nothing, so it is appended as the third
// account and becomes active.
TEST_F(SipServiceTest, ImportedAccountsReplaceTheSameUserOnTheSameServerAndBecomeActive) {
    boot({account("a1", "201"), account("a2", "202")}, "a1");
    SipAccount again = account("new-id", "202");
    again.password = "changed";
    wait(service->importAccounts({again, account("n3", "203")}));
    ASSERT_EQ(service->accounts().size(), 3);
    EXPECT_EQ(service->accounts().at(1).id, "a2") << "kept its id and place";
    EXPECT_EQ(credentials.secrets["sip:a2"], "changed");
    EXPECT_EQ(service->activeAccount()->id, "n3");
    EXPECT_EQ(preferences.getString("active_account_id"), "n3");
}

// Writes that take as long as the test says, on the manual clock, in front of a store in memory.
class SlowCredentials final : public platform::CredentialStore {
public:
    // Both arguments are kept as references and not owned, so the clock and the store must outlive
    // this object.
    SlowCredentials(platform::Clock& clock, platform::CredentialStore& store)
        : clock_(clock)
        , store_(store) {}
    QCoro::Task<std::optional<QString>> read(QString key) override {
        co_return co_await store_.read(key);
    }
    // The delay is taken from the queue before the sleep, so overlapping writes each use their own
    // entry in the order they were called. With the queue empty the delay is zero. The key and
    // secret are taken by value and so survive the suspension.
    QCoro::Task<bool> write(QString key, QString secret) override {
        platform::Duration delay{0};
        if (!delays.empty()) {
            delay = delays.front();
            delays.pop_front();
        }
        co_await clock_.sleep(delay);
        co_return co_await store_.write(key, secret);
    }
    // Removals are not delayed, so one could overtake a write still asleep if the service did not
    // keep the order.
    QCoro::Task<bool> remove(QString key) override { co_return co_await store_.remove(key); }

    // How long the next writes take.
    std::deque<platform::Duration> delays;

private:
    platform::Clock& clock_;
    platform::CredentialStore& store_;
};

TEST_F(SipServiceTest, OverlappingAccountChangesAreStoredInTheOrderTheyWereMade) {
    SlowCredentials slow(clock, credentials);
    // The slow store has to be in place before make() builds the service that will use it.
    store = &slow;
    make();
    boot({account("a1", "201")});
    // Set after boot, so the two seconds fall on the password write for a2 and not on the one for
    // a1.
    slow.delays = {2s};
    auto adding = service->addAccount(account("a2", "202"));
    // Called while the add is still waiting for its write. Both tasks are under way before the
    // clock moves, which is the overlap under test.
    auto removing = service->removeAccount("a2");
    clock.advance(2s);
    wait(std::move(adding));
    wait(std::move(removing));
    ASSERT_EQ(service->accounts().size(), 1);
    // If the add finished last, its list of two accounts would overwrite the shorter one.
    EXPECT_EQ(SipAccount::decodeList(preferences.getString("sip_accounts").value_or("")).size(), 1)
        << "the older list is not saved last";
    EXPECT_FALSE(credentials.secrets.contains("sip:a2")) << "no password left of the removed one";
    EXPECT_EQ(lines.of("202"), nullptr) << "no line for an account removed meanwhile";
    // A service made anew from the same stores must see one account as well, not just the one that
    // lived through the overlap.
    make();
    loadAndStart();
    EXPECT_EQ(service->accounts().size(), 1);
}

// The account screen's list changes row by row: a line that registers changes its own row, and
// an account that goes removes its row only.
TEST_F(SipServiceTest, TheAccountListChangesRowByRow) {
    boot({account("a1", "201"), account("a2", "202")}, "a1");
    AccountList list;
    list.setService(service.get());
    ASSERT_EQ(list.count(), 2);
    // The counters tell row changes from a full reset, which would make a view drop its selection
    // and scroll position.
    int resets = 0;
    int removals = 0;
    QList<int> changedRows;
    QObject::connect(&list, &QAbstractItemModel::modelReset, [&] { ++resets; });
    QObject::connect(&list, &QAbstractItemModel::rowsRemoved, [&] { ++removals; });
    // Only the top-left index is recorded, which is enough when one row changes at a time.
    QObject::connect(&list, &QAbstractItemModel::dataChanged,
                     [&](const QModelIndex& from) { changedRows << from.row(); });

    lines.of("202")->reportRegistration(RegistrationState::Registered);
    // User 202 sits at row 1. Comparing the whole list also proves that the signal came once and
    // that row 0 was not reported.
    EXPECT_EQ(changedRows, QList<int>{1});
    EXPECT_EQ(list.entryAt(1).value("registration"), "registered");
    EXPECT_NE(list.entryAt(0).value("registration"), "registered");

    wait(service->removeAccount("a2"));
    EXPECT_EQ(removals, 1);
    EXPECT_EQ(list.count(), 1);
    EXPECT_EQ(list.entryAt(0).value("id"), "a1");
    EXPECT_EQ(resets, 0);
}

} // namespace
} // namespace zadi::app::test
