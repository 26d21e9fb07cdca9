/*
 * Checks how Brand turns text into a seed colour, reads a central server address, and derives the
 * host, terms and privacy addresses from it. The tables feed static functions that depend only on
 * their arguments. The last test instead sets the server held by Brand and reads the derived
 * values back through the getters without arguments.
 */
#include "app/config/brand.h"

#include "printing/case_name.h"

#include <gtest/gtest.h>

#include <optional>

using zadi::app::Brand;

TEST(Brand, SeedColourIsOpaqueAndAcceptsALeadingHash) {
    EXPECT_EQ(Brand::seedColor(), 0xFF1E88E5u);
    EXPECT_EQ(Brand::seedColorFrom(QStringLiteral("#1E88E5")), 0xFF1E88E5u);
    // The six digits fill the low 24 bits and FF goes above them as alpha, so 00ff00 becomes
    // FF00FF00.
    EXPECT_EQ(Brand::seedColorFrom(QStringLiteral("00ff00")), 0xFF00FF00u);
}

TEST(Brand, SeedColourTextThatIsNotHexadecimalGivesTheFallback) {
    // The fallback differs from the build's own colour, so a wrongly accepted text would show. A
    // lone hash leaves no digits, and the x in 0x is not a hexadecimal digit.
    for (const char* text : {"", "#", "blue", "1E88E5Z", "0x1E88E5"})
        EXPECT_EQ(Brand::seedColorFrom(QString::fromLatin1(text)), 0xFF5B5BD6u) << text;
}

struct CentralCase {
    const char* url;
    const char* host;
    const char* terms;
    const char* privacy;
};

class CentralHost : public ::testing::TestWithParam<CentralCase> {};

TEST_P(CentralHost, DerivedAddressesFollowTheHost) {
    const QString url = QString::fromUtf8(GetParam().url);
    EXPECT_EQ(Brand::centralHostOf(url), QString::fromUtf8(GetParam().host));
    EXPECT_EQ(Brand::termsUrlOf(url), QString::fromUtf8(GetParam().terms));
    EXPECT_EQ(Brand::privacyUrlOf(url), QString::fromUtf8(GetParam().privacy));
}

INSTANTIATE_TEST_SUITE_P(
    Urls, CentralHost,
    ::testing::Values(CentralCase{"wss://central.example.com:8443", "central.example.com",
                                  "https://central.example.com/termo-de-adesao",
                                  "https://central.example.com/politica-de-privacidade"},
                      CentralCase{"", "", "", ""}, CentralCase{"wss://:8443", "", "", ""},
                      CentralCase{"not a url at all", "", "", ""},
                      CentralCase{"http://[::1", "", "", ""}),
    zadi::test::NamedBy<&CentralCase::url>{});

struct GivenServer {
    const char* given;
    std::optional<const char*> url;
};

class CentralServerGiven : public ::testing::TestWithParam<GivenServer> {};

TEST_P(CentralServerGiven, ReadsAUrlOrAHost) {
    const auto url = Brand::centralServerUrlOf(QString::fromUtf8(GetParam().given));
    // The marker keeps a refused text (no value) apart from an accepted empty one.
    const QString expected = GetParam().url ? QString::fromUtf8(*GetParam().url) : "(none)";
    EXPECT_EQ(url.value_or(QStringLiteral("(none)")), expected);
}

// Blank text is a valid answer meaning no server, while unusable text gives no value. A bare host
// gains wss and port 8443, but a port already given, such as 9443, is kept. Addresses with user
// data or a file scheme are refused.
INSTANTIATE_TEST_SUITE_P(
    Texts, CentralServerGiven,
    ::testing::Values(GivenServer{"wss://central.example:8443", "wss://central.example:8443"},
                      GivenServer{"  https://central.example  ", "https://central.example"},
                      GivenServer{"central.example", "wss://central.example:8443"},
                      GivenServer{"central.example:9443", "wss://central.example:9443"},
                      GivenServer{"", ""}, GivenServer{"   ", ""},
                      GivenServer{"wss://:8443", std::nullopt},
                      GivenServer{"central example", std::nullopt},
                      GivenServer{"wss://user:pw@central.example", std::nullopt},
                      GivenServer{"file:///etc/passwd", std::nullopt},
                      GivenServer{"http://[::1", std::nullopt}),
    zadi::test::NumberedBy<&GivenServer::given>{});

TEST(Brand, TheCommandLineBeatsTheSettingWhichBeatsTheBuild) {
    const QString build = Brand::defaultCentralServerUrl();
    const std::optional<QString> none;
    const QString a = QStringLiteral("wss://a.example:8443");
    EXPECT_EQ(Brand::chooseCentralServerUrl(a, QStringLiteral("b.example")), a);
    // A present but empty option stops the search, unlike an absent one, which falls through to
    // the setting.
    EXPECT_EQ(Brand::chooseCentralServerUrl(QString(), QStringLiteral("b.example")), QString())
        << "an empty option names no central server";
    EXPECT_EQ(Brand::chooseCentralServerUrl(none, QStringLiteral("b.example")),
              QStringLiteral("wss://b.example:8443"));
    EXPECT_EQ(Brand::chooseCentralServerUrl(none, QString()), QString())
        << "an empty setting names no central server";
    EXPECT_EQ(Brand::chooseCentralServerUrl(none, none), build);

    // An unreadable setting falls back to the build's server, and its text is handed out through
    // the last argument.
    QString ignored;
    EXPECT_EQ(Brand::chooseCentralServerUrl(none, QStringLiteral("não é endereço"), &ignored),
              build);
    EXPECT_EQ(ignored, QStringLiteral("não é endereço"));
}

TEST(Brand, DerivedValuesFollowTheServerChosenForTheRun) {
    Brand::setCentralServerUrl(QStringLiteral("wss://central.example:8443"));
    EXPECT_EQ(Brand::centralHost(), QStringLiteral("central.example"));
    EXPECT_EQ(Brand::privacyUrl(),
              QStringLiteral("https://central.example/politica-de-privacidade"));
    // The derived values must follow the second change as well, so a host remembered from the
    // first would fail here.
    Brand::setCentralServerUrl(QString());
    EXPECT_EQ(Brand::centralHost(), QString());
    EXPECT_EQ(Brand::termsUrl(), QString());
}
