// Reading provisioning texts and the sign-in gate that classifies pasted configuration.

#include "service_fixture.h"

#include "app/services/central/onboarding_service.h"
#include "app/services/central/provisioning.h"
#include "platform/app_clock.h"
#include "json/nested.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using zadi::app::OnboardingService;
using zadi::app::parseProvisioning;
using zadi::test::nested;
using zadi::test::ServiceTest;

namespace {

// What a test expects of one account; the id is checked by its suffix after the time stamp.
struct Expected {
    // An underscore, the position of the entry, another underscore and the user, as in "_0_201".
    QString idSuffix;
    QString wsUrl;
    QString domain;
    QString authUser;
    QString password;
    QString displayName;
    QString extension;
    QString pbxHost;
};

struct ParseCase {
    const char* name;
    const char* text;
    QString error; // "" when accounts are expected
    std::vector<Expected> accounts;
};

// The ids contain the current time, so the tests run on a manual clock that stands still between
// parsing and checking.
class ParseProvisioningTest : public testing::TestWithParam<ParseCase> {
protected:
    void SetUp() override { zadi::platform::setAppClock(&clock_); }
    // The application clock is a plain pointer to a member of this fixture and must be cleared
    // before that member is destroyed.
    void TearDown() override { zadi::platform::setAppClock(nullptr); }
    zadi::platform::ManualClock clock_;
};

TEST_P(ParseProvisioningTest, ReadsTheText) {
    const auto& c = GetParam();
    const auto result = parseProvisioning(QString::fromUtf8(c.text));
    if (!c.error.isEmpty()) {
        EXPECT_FALSE(result.ok());
        // The placeholder makes a missing error readable in the failure message, where an empty
        // string would be easy to overlook.
        EXPECT_EQ(result.error.value_or("<none>"), c.error);
        EXPECT_TRUE(result.accounts.isEmpty());
        return;
    }
    // Shows the parser's own message when a text that should be accepted is refused.
    ASSERT_TRUE(result.ok()) << result.error.value_or("").toStdString();
    // Has to stop the test on a mismatch, because the loop indexes both lists by the expected
    // count.
    ASSERT_EQ(result.accounts.size(), qsizetype(c.accounts.size()));
    // Read after parsing, yet equal to the stamp in the ids because nobody advances the clock.
    const QString stamp = QString::number(clock_.nowMicrosSinceEpoch());
    for (size_t i = 0; i < c.accounts.size(); ++i) {
        const auto& got = result.accounts[qsizetype(i)];
        const auto& want = c.accounts[i];
        EXPECT_EQ(got.id, stamp + want.idSuffix);
        EXPECT_EQ(got.wsUrl, want.wsUrl);
        EXPECT_EQ(got.domain, want.domain);
        EXPECT_EQ(got.authUser, want.authUser);
        EXPECT_EQ(got.password, want.password);
        EXPECT_EQ(got.displayName, want.displayName);
        EXPECT_EQ(got.extension, want.extension);
        EXPECT_EQ(got.pbxHost, want.pbxHost);
        EXPECT_FALSE(got.remote);
    }
}

// A non-null "provision" is refused before accounts are read. Without a URL, one is built from the
// proxy, else the domain, with port 8443. A given URL is kept and its host fills a missing domain;
// "edge1" alone has no host to offer. Blank and null values fall through to the next key. An
// extension is kept only when it differs from the user. In the position part of the id, a refused
// object uses up a number but a non-object does not, so after {"user":"a"} and "x" the valid entry
// b gets "_1_b".
INSTANTIATE_TEST_SUITE_P(
    Texts, ParseProvisioningTest,
    testing::Values(
        ParseCase{"Blank", " \n\t ", "Conteúdo vazio.", {}},
        ParseCase{
            "NotJson", "sip:201@acme", "Não parece um QR de configuração (JSON inválido).", {}},
        ParseCase{"TruncatedJson",
                  R"({"user":"201")",
                  "Não parece um QR de configuração (JSON inválido).",
                  {}},
        ParseCase{"TokenQr",
                  R"({"provision":"abc","sipaccounts":[{"user":"1","domain":"a"}]})",
                  "QR por token ainda não suportado nesta versão.",
                  {}},
        ParseCase{"NullProvisionIsIgnored",
                  R"({"provision":null,"user":"201","domain":"acme"})",
                  "",
                  {{"_0_201", "wss://acme:8443", "acme", "201", "", "", "", ""}}},
        ParseCase{"Number", "42", "Formato não reconhecido.", {}},
        ParseCase{"String", R"("acme")", "Formato não reconhecido.", {}},
        ParseCase{"True", "true", "Formato não reconhecido.", {}},
        ParseCase{"Null", "null", "Formato não reconhecido.", {}},
        ParseCase{"EmptyArray", "[]", "Nenhuma conta válida encontrada no QR.", {}},
        ParseCase{"QrKeys",
                  R"({"sipusername":"201","sippassword":"pw","subdomain":"acme"})",
                  "",
                  {{"_0_201", "wss://acme:8443", "acme", "201", "pw", "", "", ""}}},
        ParseCase{"ProxyWinsForTheUrl",
                  R"({"user":"201","host":"pbx1","domain":"acme"})",
                  "",
                  {{"_0_201", "wss://pbx1:8443", "acme", "201", "", "", "", ""}}},
        ParseCase{"ProxyBecomesTheDomain",
                  R"({"user":"201","servidor":" pbx1 "})",
                  "",
                  {{"_0_201", "wss://pbx1:8443", "pbx1", "201", "", "", "", ""}}},
        ParseCase{"GivenUrlIsKept",
                  R"({"wss":"wss://edge1:9000/ws","user":"201"})",
                  "",
                  {{"_0_201", "wss://edge1:9000/ws", "edge1", "201", "", "", "", ""}}},
        ParseCase{"UrlWithoutHostNeedsADomain",
                  R"({"ws":"edge1","user":"201"})",
                  "Nenhuma conta válida encontrada no QR.",
                  {}},
        ParseCase{"UrlWithoutHostKeptWithDomain",
                  R"({"ws":"edge1","user":"201","realm":"acme"})",
                  "",
                  {{"_0_201", "edge1", "acme", "201", "", "", "", ""}}},
        ParseCase{"NumericExtensionIsTheUser",
                  R"({"extension":201,"password":"pw","domain":"acme"})",
                  "",
                  {{"_0_201", "wss://acme:8443", "acme", "201", "pw", "", "", ""}}},
        ParseCase{"DistinctExtensionIsKept",
                  R"({"user":"201","extension":"2010","domain":"acme"})",
                  "",
                  {{"_0_201", "wss://acme:8443", "acme", "201", "", "", "2010", ""}}},
        ParseCase{"NoUser",
                  R"({"password":"pw","domain":"acme"})",
                  "Nenhuma conta válida encontrada no QR.",
                  {}},
        ParseCase{"BlankAndNullKeysFallThrough",
                  R"({"sipusername":"  ","authUser":null,"username":"301","domain":"",)"
                  R"("realm":"acme","displayname":"","name":"Ana","pbxHost":"pbx.local",)"
                  R"("senha":true})",
                  "",
                  {{"_0_301", "wss://acme:8443", "acme", "301", "true", "Ana", "", "pbx.local"}}},
        ParseCase{"ArraySkipsNonObjectsWithoutCounting",
                  R"([1,{"user":"a","domain":"acme"},{"user":"b","domain":"acme"}])",
                  "",
                  {{"_0_a", "wss://acme:8443", "acme", "a", "", "", "", ""},
                   {"_1_b", "wss://acme:8443", "acme", "b", "", "", "", ""}}},
        ParseCase{"RefusedEntriesStillCount",
                  R"({"sipaccounts":[{"user":"a"},"x",{"user":"b","domain":"acme"}]})",
                  "",
                  {{"_1_b", "wss://acme:8443", "acme", "b", "", "", "", ""}}},
        ParseCase{"SipaccountsNotAnArrayIsOneEntry",
                  R"({"sipaccounts":{"user":"x"},"user":"201","domain":"acme"})",
                  "",
                  {{"_0_201", "wss://acme:8443", "acme", "201", "", "", "", ""}}}),
    zadi::test::CaseName());

// The STUN and TURN servers of an entry: each under a few spellings, kept as given; a server
// that is no STUN or TURN URI refuses the whole text rather than leave the calls without it.
TEST(ProvisioningRelays, ServersAreReadUnderEachSpellingAndBadOnesRefuseTheText) {
    const struct {
        const char* name;
        const char* members;
        QString stun, turn, user, password, error;
    } cases[] = {
        {"CamelCase",
         R"("stunServer":"stun:stun.acme:3478","turnServer":"turns:relay.acme:443?transport=tcp",)"
         R"("turnUser":"r201","turnPassword":"rpw")",
         "stun:stun.acme:3478", "turns:relay.acme:443?transport=tcp", "r201", "rpw", ""},
        {"Short", R"("stun":"stun.acme","turn":"turn:relay.acme?transport=tcp")", "stun.acme",
         "turn:relay.acme?transport=tcp", "", "", ""},
        {"SnakeCase",
         R"("stun_server":"stun:s","turn_server":"turn:r","turn_username":"u","turn_password":"p")",
         "stun:s", "turn:r", "u", "p", ""},
        {"None", R"("turnUser":"u")", "", "", "u", "", ""},
        {"BadStun", R"("stun":"stun:host:99999")", "", "", "", "",
         zadi::app::provisioning_text::badIceServer},
        {"BadTurn", R"("turn":"https://relay.acme")", "", "", "", "",
         zadi::app::provisioning_text::badIceServer},
        {"DtlsTurn", R"("turn":"turns:relay.acme?transport=udp")", "", "", "", "",
         zadi::app::provisioning_text::badIceServer},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = parseProvisioning(QStringLiteral(R"({"user":"201","domain":"acme",%1})")
                                                  .arg(QString::fromUtf8(c.members)));
        if (!c.error.isEmpty()) {
            EXPECT_EQ(result.error.value_or("<none>"), c.error);
            continue;
        }
        ASSERT_TRUE(result.ok()) << result.error.value_or("").toStdString();
        const zadi::app::SipAccount& account = result.accounts.front();
        EXPECT_EQ(account.stunServer, c.stun);
        EXPECT_EQ(account.turnServer, c.turn);
        EXPECT_EQ(account.turnUser, c.user);
        EXPECT_EQ(account.turnPassword, c.password);
    }
}

// Both entries share one time stamp or nearly so, and the user is the same. The position keeps
// them apart: "_0_201" and "_1_201".
TEST(ParseProvisioning, IdenticalEntriesGetDistinctIds) {
    const auto result =
        parseProvisioning(R"([{"user":"201","domain":"acme"},{"user":"201","domain":"acme"}])");
    // Stops here on a wrong count, since the next line reads both entries.
    ASSERT_EQ(result.accounts.size(), 2);
    EXPECT_NE(result.accounts[0].id, result.accounts[1].id);
}

// A text over 256 KiB is refused before it is read, however good its JSON: the user is told why,
// and a server or a paste cannot make the window parse megabytes. Exactly at the limit it reads
// (the bulk sits in a member that no account field reads, so no field is too long).
TEST(ProvisioningSize, ATextOver256KiBIsRefusedBeforeItIsRead) {
    const auto account = [](qsizetype size) {
        const QString head = QStringLiteral(R"({"sipusername":"201","subdomain":"acme","notes":")");
        const QString tail = QStringLiteral(R"("})");
        return head + QString(size - head.size() - tail.size(), QLatin1Char('x')) + tail;
    };
    const QString atLimit = account(256 * 1024);
    const QString over = account(256 * 1024 + 1);
    const std::string tooLarge = "Configuração grande demais (mais de 256 KiB).";
    const auto errorOf = [](const zadi::app::ProvisioningResult& result) {
        return result.error.value_or(QStringLiteral("(accepted)")).toStdString();
    };
    EXPECT_EQ(errorOf(parseProvisioning(atLimit)), "(accepted)");
    EXPECT_EQ(errorOf(parseProvisioning(over)), tooLarge);
    EXPECT_EQ(errorOf(zadi::test::wait(OnboardingService::resolveConfig(atLimit, QString()))),
              "(accepted)");
    EXPECT_EQ(errorOf(zadi::test::wait(OnboardingService::resolveConfig(over, QString()))),
              tooLarge);
    // Counted in bytes of UTF-8, as the text travels and is stored.
    const QString wide = account(128 * 1024 + 100).replace(QLatin1Char('x'), QChar(0x00E7));
    EXPECT_EQ(errorOf(parseProvisioning(wide)), tooLarge);
}

struct ResolveCase {
    const char* name;
    const char* text;
    // Empty when the text is expected to pass the gate.
    QString error;
};

// Adds nothing to the base; it only gives the parameterized suite its name and case type.
class ResolveConfigOfflineTest : public testing::TestWithParam<ResolveCase> {};

// Without a central server the gate only classifies and parses.
TEST_P(ResolveConfigOfflineTest, Classifies) {
    // The second argument is the host of the central server; an empty one means that no domain is
    // asked about.
    const auto result = zadi::test::wait(
        OnboardingService::resolveConfig(QString::fromUtf8(GetParam().text), QString()));
    EXPECT_EQ(result.error.value_or(""), GetParam().error);
    // Checked apart from the text above, which would also match an error that is present but
    // empty.
    EXPECT_EQ(result.ok(), GetParam().error.isEmpty());
}

// The gate is stricter than the parser: user, password and domain alone parse as an account but
// are not recognised here, and a blank "wss" counts as missing. Host, user and password together
// get the SIP message; without the password the text is just unrecognised. "provision" needs
// "sipaccounts" beside it to get as far as the token message. An array does reach the parser, so
// [1,2] ends with the parser's message about no valid account.
INSTANTIATE_TEST_SUITE_P(
    Texts, ResolveConfigOfflineTest,
    testing::Values(
        ResolveCase{"Blank", "   ", "Não parece uma configuração válida."},
        ResolveCase{"NotJson", "{oops", "Não parece uma configuração válida."},
        ResolveCase{"TokenWithAccounts", R"({"provision":"t","sipaccounts":[]})",
                    "QR por token ainda não suportado nesta versão."},
        ResolveCase{"TokenOnly", R"({"provision":"t"})", "Configuração não reconhecida."},
        ResolveCase{"PlainSip", R"({"host":"pbx1","user":"201","pass":"pw"})",
                    "Cadastro por SIP indisponível nesta versão."},
        ResolveCase{"SipKeysWithoutPassword", R"({"sip_host":"pbx1","sip_user":"201"})",
                    "Configuração não reconhecida."},
        ResolveCase{"NoWebSocketKey", R"({"user":"201","password":"pw","domain":"acme"})",
                    "Configuração não reconhecida."},
        ResolveCase{"Number", "201", "Configuração não reconhecida."},
        ResolveCase{"String", R"("wss://edge1")", "Configuração não reconhecida."},
        ResolveCase{"BlankWss", R"({"wss":"  ","user":"201","domain":"acme"})",
                    "Configuração não reconhecida."},
        ResolveCase{"ArrayWithoutAccounts", "[1,2]", "Nenhuma conta válida encontrada no QR."},
        ResolveCase{"AcceptedWithoutAsking", R"({"sipusername":"201","subdomain":"acme"})", ""}),
    zadi::test::CaseName());

class ResolveConfigTest : public ServiceTest {};

TEST_F(ResolveConfigTest, AsksTheCentralServerForEachHostInTurn) {
    // The simulator refuses hosts that were not allowed beforehand, as "other" shows further down.
    sim().command({{"cmd", "allow_domain"}, {"host", "edge1"}});
    sim().command({{"cmd", "allow_domain"}, {"host", "acme"}});
    // The first account is asked about by the host of its URL, without port or path. The second
    // has no URL, so its domain is used.
    const char* text = R"({"sipaccounts":[{"wss":"wss://edge1:9000/ws","user":"201"},)"
                       R"({"user":"202","domain":"acme"}]})";
    const auto allowed = zadi::test::wait(OnboardingService::resolveConfig(text, sim().host()));
    ASSERT_TRUE(allowed.ok());
    EXPECT_EQ(allowed.accounts.size(), 2);
    auto requests = sim().requests("/domain-allowed");
    // The entries are indexed next, so a wrong number of requests has to end the test here.
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0]["query"].toObject()["host"].toString(), "edge1");
    EXPECT_EQ(requests[1]["query"].toObject()["host"].toString(), "acme");

    // Forgets the two requests above so that the count at the end covers the second text only.
    sim().command({{"cmd", "clear"}});
    const char* refused = R"([{"user":"201","domain":"other"},{"user":"202","domain":"acme"}])";
    const auto result = zadi::test::wait(OnboardingService::resolveConfig(refused, sim().host()));
    EXPECT_EQ(result.error.value_or(""), "Domínio não autorizado: other");
    // One refused host rejects the whole text; accounts are not returned in part.
    EXPECT_TRUE(result.accounts.isEmpty());
    // The check stops at the first refusal, so acme is never asked about although it comes next in
    // the list.
    EXPECT_EQ(sim().requests("/domain-allowed").size(), 1);
}

TEST_F(ResolveConfigTest, AnUnreachableCentralServerRefusesTheFirstHost) {
    // Supplies an address where the connection fails, so the gate gets no answer at all.
    const QString closed = sim().command({{"cmd", "closed_host"}})["host"].toString();
    const auto result = zadi::test::wait(OnboardingService::resolveConfig(
        R"({"sipusername":"201","subdomain":"acme","wss":"wss://edge1/ws"})", closed));
    // No answer counts as a refusal, with the same message as a real one, so callers cannot tell
    // the two apart. The name is edge1 and not acme because the host of a given URL goes before
    // the subdomain.
    EXPECT_EQ(result.error.value_or(""), "Domínio não autorizado: edge1");
}

} // namespace

namespace {

// Texts nested far deeper than any configuration (and small enough to be read that far), as a
// hostile QR code or file could be: each is refused as unreadable, both by the reader and by the
// sign-in gate.
TEST(HostileProvisioning, DeeplyNestedTextsAreRefusedAsUnreadable) {
    const std::string account = R"({"user":"201","domain":"acme","x":)";
    const std::pair<const char*, std::string> texts[] = {
        {"objects", nested(R"({"a":)", "}", 40'000)},
        {"arrays", nested("[", "]", 120'000)},
        {"inside an account", account + nested("[", "]", 120'000) + "}"},
        {"just past the limit", account + nested("[", "]", 64) + "}"},
    };
    for (const auto& [name, text] : texts) {
        SCOPED_TRACE(name);
        const QString qtext = QString::fromStdString(text);
        EXPECT_EQ(parseProvisioning(qtext).error.value_or(""),
                  "Não parece um QR de configuração (JSON inválido).");
        EXPECT_EQ(
            zadi::test::wait(OnboardingService::resolveConfig(qtext, QString())).error.value_or(""),
            "Não parece uma configuração válida.");
    }
    EXPECT_TRUE(
        parseProvisioning(QString::fromStdString(account + nested("[", "]", 63) + "}")).ok());
}

// A list of `count` accounts 1000, 1001, ... on acme.
std::string accountList(int count) {
    std::string text = R"({"sipaccounts":[)";
    for (int i = 0; i < count; ++i)
        text +=
            (i ? "," : "") + (R"({"user":")" + std::to_string(1000 + i) + R"(","domain":"acme"})");
    return text + "]}";
}

std::string accountWith(const char* key, qsizetype length) {
    return R"({"sipusername":"201","domain":"acme",")" + std::string(key) + R"(":")" +
           std::string(std::size_t(length), 'x') + R"("})";
}

// What one text may carry: at most 32 accounts (entries that give none do not count), names and
// hosts of at most 256 characters shown on screen, a URL of at most 2048. Past any of them the
// whole text is refused with its own message, which the sign-in gate passes on. (A text of some
// ten thousand accounts is past the reader's 256 KiB and unreadable before it is counted.)
TEST(ProvisioningLimits, ATextPastALimitIsRefusedWhole) {
    const std::string longUrl =
        R"({"user":"201","wss":"wss://edge1/)" + std::string(2048, 'p') + R"("})";
    const struct {
        const char* name;
        std::string text;
        QString error;
    } cases[] = {
        {"32 accounts", accountList(32), ""},
        {"33 accounts", accountList(33), "Esta configuração tem contas demais (o máximo é 32)."},
        {"5000 accounts", accountList(5'000),
         "Esta configuração tem contas demais (o máximo é 32)."},
        {"33 entries, one without a user", accountList(32).insert(16, R"({"domain":"acme"},)"), ""},
        {"name of 256", accountWith("displayname", 256), ""},
        {"name of 257", accountWith("displayname", 257),
         "Esta configuração tem um campo longo demais."},
        {"pairing-code-sized name", accountWith("name", 3000),
         "Esta configuração tem um campo longo demais."},
        {"host of 257", accountWith("pbxHost", 257),
         "Esta configuração tem um campo longo demais."},
        {"password of 257", accountWith("senha", 257),
         "Esta configuração tem um campo longo demais."},
        {"url of 2048", R"({"user":"201","wss":"wss://edge1/)" + std::string(2036, 'p') + R"("})",
         ""},
        {"url of 2049", longUrl, "Esta configuração tem um campo longo demais."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString text = QString::fromStdString(c.text);
        const auto parsed = parseProvisioning(text);
        EXPECT_EQ(parsed.error.value_or(""), c.error);
        EXPECT_EQ(parsed.ok(), c.error.isEmpty());
        if (!c.error.isEmpty()) {
            EXPECT_TRUE(parsed.accounts.isEmpty());
            EXPECT_EQ(zadi::test::wait(OnboardingService::resolveConfig(text, QString()))
                          .error.value_or(""),
                      c.error);
        }
    }
    EXPECT_EQ(parseProvisioning(QString::fromStdString(accountList(32))).accounts.size(), 32);
}

} // namespace
