/*
 * Checks how SipAccount is read from and written to JSON, which values it derives for display and
 * addressing, and when a changed account needs its line restarted. A sample account serves as the
 * base for the round trips, copies and comparisons. Tests of generated ids install
 * AppClockOverride, which replaces the program clock while it is in scope and makes time-based ids
 * predictable. The last test covers the rule by which ProvisioningResult counts as a success.
 */
#include "app/models/decode_error.h"
#include "app/models/provisioning_result.h"
#include "app/models/sip_account.h"

#include "app_clock_override.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <QSet>

using namespace std::chrono_literals;
using zadi::app::DecodeError;
using zadi::app::ProvisioningResult;
using zadi::app::SipAccount;
using zadi::app::test::AppClockOverride;

namespace {

// The relay fields are left empty, so the encoded form holds only the nine basic members. The
// values must match the first entry of the round-trip text below.
SipAccount sampleAccount() {
    return SipAccount{.id = "1741947907123456",
                      .wsUrl = "wss://pbx.example.com:8089/ws",
                      .domain = "example.com",
                      .authUser = "1001",
                      .password = "s3cret",
                      .displayName = "João Recepção",
                      .extension = "201",
                      .pbxHost = "pbx-central",
                      .remote = true};
}

} // namespace

TEST(SipAccountText, ListRoundTripKeepsTheTextByteForByte) {
    const QString text = QString::fromUtf8(
        R"([{"id":"1741947907123456","wsUrl":"wss://pbx.example.com:8089/ws","domain":"example.com",)"
        R"("authUser":"1001","password":"s3cret","displayName":"João Recepção","extension":"201",)"
        R"("pbxHost":"pbx-central","remote":true},)"
        R"({"id":"2","wsUrl":"","domain":"b.example","authUser":"7","password":"",)"
        R"("displayName":"","extension":"","pbxHost":"","remote":false}])");
    // The second account has empty texts and a false flag, which must be written out again rather
    // than dropped.
    const QList<SipAccount> accounts = SipAccount::decodeList(text);
    ASSERT_EQ(accounts.size(), 2);
    EXPECT_EQ(accounts[0], sampleAccount());
    EXPECT_EQ(SipAccount::encodeList(accounts), text);
}

// The relay settings follow the pin, each only when set, and round-trip; the stored form
// leaves out both passwords, which the credential store keeps; a change of any restarts the line.
TEST(SipAccountText, RelaySettingsRoundTripAndTheStoredListHoldsNoPassword) {
    const SipAccount relayed = sampleAccount().copyWith({
        .stunServer = QStringLiteral("stun:stun.example.com"),
        .turnServer = QStringLiteral("turn:relay.example.com?transport=tcp"),
        .turnUser = QStringLiteral("r1001"),
        .turnPassword = QStringLiteral("relay-s3cret"),
    });
    // The search is at the end of the text because the relay members come after remote, the last
    // of the basic ones.
    const QString text = SipAccount::encodeList({relayed});
    EXPECT_TRUE(
        text.endsWith(R"("remote":true,"stunServer":"stun:stun.example.com",)"
                      R"("turnServer":"turn:relay.example.com?transport=tcp","turnUser":"r1001",)"
                      R"("turnPassword":"relay-s3cret"}])"))
        << text.toStdString();
    EXPECT_EQ(SipAccount::decodeList(text).front(), relayed);
    EXPECT_FALSE(SipAccount::encodeList({sampleAccount()}).contains("turn"));

    const QString stored = SipAccount::encodeStoredList({relayed});
    // "s3cret" is also part of "relay-s3cret", so this one search covers both passwords. The relay
    // user is not a secret and stays.
    EXPECT_FALSE(stored.contains("s3cret")) << stored.toStdString();
    EXPECT_TRUE(stored.contains("r1001"));

    // Each change sets one field to an empty text. That differs from leaving the field out of
    // Changes, which keeps the old value.
    for (const SipAccount::Changes& change :
         {SipAccount::Changes{.stunServer = QString()},
          SipAccount::Changes{.turnServer = QString()}, SipAccount::Changes{.turnUser = QString()},
          SipAccount::Changes{.turnPassword = QString()}})
        EXPECT_TRUE(relayed.needsReconnect(relayed.copyWith(change)));
}

TEST(SipAccountText, WritesTheNineMembersInTheirFixedOrder) {
    // The input lists the members in reverse and adds an unknown one. The output must not depend
    // on input order, and the unknown member is dropped.
    const SipAccount read = SipAccount::decode(
        R"({"remote":false,"pbxHost":"h","extension":"e","displayName":"d","password":"p",)"
        R"("authUser":"u","domain":"o","wsUrl":"w","id":"i","unknown":1})");
    EXPECT_EQ(SipAccount::encodeList({read}),
              R"([{"id":"i","wsUrl":"w","domain":"o","authUser":"u","password":"p",)"
              R"("displayName":"d","extension":"e","pbxHost":"h","remote":false}])");
}

TEST(SipAccountText, MissingOrNullMembersTakeTheirDefaults) {
    AppClockOverride clock;
    for (const char* text :
         {"{}", R"({"id":null,"wsUrl":null,"domain":null,"authUser":null,"password":null,)"
                R"("displayName":null,"extension":null,"pbxHost":null,"remote":null})"}) {
        SCOPED_TRACE(text);
        // The manual clock stands still between calls, so the id made while decoding equals the
        // one nowId() gives here.
        EXPECT_EQ(SipAccount::decode(text), SipAccount{.id = clock.nowId()});
    }
}

TEST(SipAccountText, AnAccountWithoutIdGetsANewTimeBasedIdOnEachReading) {
    AppClockOverride clock;
    const QString first = SipAccount::decode(R"({"authUser":"201"})").id;
    // Ids count microseconds: 1500 ms adds 1,500,000 to the starting 1,700,000,000,000,000.
    clock.clock.advance(1500ms);
    const QString second = SipAccount::decode(R"({"authUser":"201"})").id;
    EXPECT_EQ(first, QString::number(1'700'000'000'000'000LL));
    EXPECT_EQ(second, QString::number(1'700'000'001'500'000LL));
}

TEST(SipAccountText, AccountsWithoutIdInOneListGetDistinctIds) {
    AppClockOverride clock;
    // The middle account already owns the id that the stopped clock would give the first one. The
    // decoder must therefore avoid ids that appear later in the list, not just those already
    // handed out.
    const QString taken = clock.nowId();
    const QList<SipAccount> accounts = SipAccount::decodeList(
        QStringLiteral(R"([{"authUser":"a"},{"id":"%1","authUser":"b"},{"authUser":"c"}])")
            .arg(taken));
    ASSERT_EQ(accounts.size(), 3);
    EXPECT_EQ(accounts[1].id, taken);
    const QSet<QString> ids{accounts[0].id, accounts[1].id, accounts[2].id};
    EXPECT_EQ(ids.size(), 3);
    for (const SipAccount& account : accounts) {
        bool digits = false;
        // Made-up ids may move past the clock's value to stay distinct, but must remain plain
        // numbers no lower than it.
        EXPECT_GE(account.id.toLongLong(&digits), taken.toLongLong());
        EXPECT_TRUE(digits) << account.id.toStdString();
    }
}

TEST(SipAccountText, RemoteIsTrueOnlyForJsonTrue) {
    // A remote value of the wrong type reads as false and does not fail, unlike the text members,
    // where a wrong type throws.
    const std::pair<const char*, bool> cases[] = {
        {R"({"remote":true})", true},  {R"({"remote":"true"})", false},
        {R"({"remote":1})", false},    {R"({"remote":false})", false},
        {R"({"remote":null})", false}, {R"({"remote":{}})", false},
    };
    for (const auto& [text, remote] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(SipAccount::decode(text).remote, remote);
    }
}

TEST(SipAccountText, UnreadableTextFails) {
    // A numeric id is refused even though ids look like numbers: it must be JSON text. Valid JSON
    // that is not an object fails as well.
    for (const char* text : {R"({"domain":5})", R"({"authUser":true})",
                             R"({"id":1741947907123456})", R"({"wsUrl":["wss://a"]})",
                             R"({"password":{}})", "[]", "\"x\"", "null", "not json", ""}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(SipAccount::decode(text), DecodeError);
    }
    // One bad entry fails the whole list, so a caller never receives a partly read one. A single
    // account without the surrounding array is refused too.
    for (const char* text :
         {R"([{"id":"1"},{"displayName":7}])", R"([{"id":"1"},null])", R"({"id":"1"})", "[", "7"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(SipAccount::decodeList(text), DecodeError);
    }
}

TEST(SipAccountText, FromJsonReadsAParsedValue) {
    const auto object = nlohmann::ordered_json::parse(R"({"id":"9","authUser":"300"})");
    // The address is put together without checks, so a missing domain leaves nothing after the @
    // sign.
    EXPECT_EQ(SipAccount::fromJson(object).sipUri(), "sip:300@");
    EXPECT_EQ(SipAccount::fromJson(sampleAccount().toJson()), sampleAccount());
}

TEST(SipAccountDerived, UserAndLabel) {
    struct Case {
        QString displayName, extension, authUser, shownUser, label;
    };
    // The shown user is the extension, or authUser when that is empty. The label is the display
    // name unless it is blank, and then the shown user: spaces with extension 201 give "201".
    const Case cases[] = {
        {"Recepção", "201", "1001", "201", "Recepção"},
        {"  ", "201", "1001", "201", "201"},
        {"  ", "", "1001", "1001", "1001"},
        {"", "", "1001", "1001", "1001"},
        {"\t\n", "", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label.toStdString());
        const SipAccount account{
            .authUser = c.authUser, .displayName = c.displayName, .extension = c.extension};
        EXPECT_EQ(account.shownUser(), c.shownUser);
        EXPECT_EQ(account.label(), c.label);
    }
    // The address uses authUser 1001, not the extension 201 that is shown to the user.
    EXPECT_EQ(sampleAccount().sipUri(), "sip:1001@example.com");
}

TEST(SipAccountDerived, ServerHostAndShownServer) {
    struct Case {
        QString wsUrl, pbxHost, serverHost, shownServer;
    };
    // The server host comes from wsUrl in lower case, without port or IPv6 brackets, and falls
    // back to the domain when the URL yields no host. In "pbx.example.com:8089" the part before
    // the colon parses as a scheme, so the domain is used. A pbxHost replaces only the shown
    // server.
    const Case cases[] = {
        {"wss://pbx.example.com:8089/ws", "", "pbx.example.com", "pbx.example.com"},
        {"wss://PBX.Example.com", "", "pbx.example.com", "pbx.example.com"},
        {"wss://[2001:db8::1]:8443", "", "2001:db8::1", "2001:db8::1"},
        {"wss://pbx.example.com:8089/ws", "Central", "pbx.example.com", "Central"},
        {"", "", "example.com", "example.com"},
        {"", "Central", "example.com", "Central"},
        {"not a url", "", "example.com", "example.com"},
        {"wss://", "", "example.com", "example.com"},
        {"pbx.example.com:8089", "", "example.com", "example.com"},
        {"wss://exa mple.com:99999", "", "example.com", "example.com"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wsUrl.toStdString());
        const SipAccount account{.wsUrl = c.wsUrl, .domain = "example.com", .pbxHost = c.pbxHost};
        EXPECT_EQ(account.serverHost(), c.serverHost);
        EXPECT_EQ(account.shownServer(), c.shownServer);
    }
}

TEST(SipAccountCopy, ChangesOnlyTheGivenFields) {
    const SipAccount original = sampleAccount();
    EXPECT_EQ(original.copyWith({}), original);

    SipAccount expected = original;
    expected.displayName = "Novo";
    expected.remote = false;
    // The false for remote must count as a given value, not as a field left out, or the copy would
    // stay true.
    EXPECT_EQ(original.copyWith({.displayName = "Novo", .remote = false}), expected);

    // Changes fields are named in the order Changes declares them, which differs from the order in
    // SipAccount. Designated initializers require that order.
    const SipAccount all = original.copyWith({.displayName = "d",
                                              .domain = "o",
                                              .extension = "e",
                                              .password = "p",
                                              .pbxHost = "h",
                                              .remote = false,
                                              .wsUrl = "w"});
    // The id and authUser must come through unchanged, since they identify the account and are not
    // among the changes given.
    EXPECT_EQ(all, (SipAccount{.id = original.id,
                               .wsUrl = "w",
                               .domain = "o",
                               .authUser = original.authUser,
                               .password = "p",
                               .displayName = "d",
                               .extension = "e",
                               .pbxHost = "h",
                               .remote = false}));
}

TEST(SipAccountCopy, NeedsReconnectOnlyForWhatTheLineUses) {
    const SipAccount base = sampleAccount();
    struct Case {
        const char* what;
        SipAccount other;
        bool reconnect;
    };
    // These two fields are assigned directly on copies, as the cases need a different user and a
    // different id.
    SipAccount otherUser = base;
    otherUser.authUser = "1002";
    SipAccount otherId = base;
    otherId.id = "other";
    // The display name restarts the line along with the address and login fields. The extension,
    // pbxHost, remote flag and id do not, so editing them leaves a running line alone.
    const Case cases[] = {
        {"same", base, false},
        {"wsUrl", base.copyWith({.wsUrl = "wss://other:8089/ws"}), true},
        {"domain", base.copyWith({.domain = "other.example"}), true},
        {"authUser", otherUser, true},
        {"password", base.copyWith({.password = "new"}), true},
        {"displayName", base.copyWith({.displayName = "Outro"}), true},
        {"extension", base.copyWith({.extension = "999"}), false},
        {"pbxHost", base.copyWith({.pbxHost = "elsewhere"}), false},
        {"remote", base.copyWith({.remote = false}), false},
        {"id", otherId, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(base.needsReconnect(c.other), c.reconnect);
        // Compared in the other direction too, so the answer cannot depend on which account is the
        // old one.
        EXPECT_EQ(c.other.needsReconnect(base), c.reconnect);
    }
}

TEST(ProvisioningResultOk, NeedsAccountsAndNoMessage) {
    EXPECT_TRUE(ProvisioningResult::success({sampleAccount()}).ok());
    // An empty account list is not a success even though it carries no error message.
    EXPECT_FALSE(ProvisioningResult::success({}).ok());
    EXPECT_FALSE(ProvisioningResult::failure("Configuração inválida").ok());
    // Built directly because neither factory call above gives both accounts and a message. The
    // message alone must make the result fail.
    EXPECT_FALSE((ProvisioningResult{{sampleAccount()}, QString("Configuração inválida")}).ok());
}
