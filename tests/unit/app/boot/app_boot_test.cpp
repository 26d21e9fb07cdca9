/*
 * Puts raw account text into an in-memory preferences store, starts AppBoot on it and checks that
 * booting is over when start() returns and that hasAccount() matches the table.
 */
#include "app/app_boot.h"
#include "platform/memory_preferences.h"

#include <gtest/gtest.h>

using zadi::app::AppBoot;
using zadi::platform::MemoryPreferences;

struct StoredAccountsCase {
    const char* name;
    const char* list;   // "sip_accounts", nullptr when absent
    const char* single; // "sip_account", nullptr when absent
    bool hasAccount;
};

class StoredAccounts : public ::testing::TestWithParam<StoredAccountsCase> {};

TEST_P(StoredAccounts, DecideWhetherTheShellOpens)
{
    MemoryPreferences preferences;
    // A null pointer leaves the key unset, which differs from storing "[]": the older single key
    // counts in the case without a list, but not beside an empty one.
    if (GetParam().list)
        preferences.setString(QStringLiteral("sip_accounts"), QString::fromUtf8(GetParam().list));
    if (GetParam().single)
        preferences.setString(QStringLiteral("sip_account"), QString::fromUtf8(GetParam().single));
    AppBoot boot(preferences);
    EXPECT_TRUE(boot.booting());
    boot.start();
    EXPECT_FALSE(boot.booting());
    EXPECT_EQ(boot.hasAccount(), GetParam().hasAccount);
}

// The name of each case becomes part of the test's name, so it must be unique and free of spaces.
// In wrongType, authUser is a number instead of text.
INSTANTIATE_TEST_SUITE_P(
    Cases, StoredAccounts,
    ::testing::Values(StoredAccountsCase{"nothing", nullptr, nullptr, false},
                      StoredAccountsCase{"list", R"([{"id":"1","authUser":"201","domain":"pbx.test"}])", nullptr, true},
                      StoredAccountsCase{"emptyList", "[]", R"({"authUser":"201"})", false},
                      StoredAccountsCase{"olderSingleKey", nullptr, R"({"authUser":"201","domain":"pbx.test"})", true},
                      StoredAccountsCase{"unreadableList", "{not json", nullptr, false},
                      StoredAccountsCase{"wrongType", R"([{"authUser":201}])", nullptr, false}),
    [](const ::testing::TestParamInfo<StoredAccountsCase>& c) { return std::string(c.param.name); });
