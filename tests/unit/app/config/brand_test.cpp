/*
 * Checks how Brand turns colour text into an opaque ARGB value, and a central server URL into its
 * host and the addresses of two legal pages.
 */
#include "app/config/brand.h"

#include <gtest/gtest.h>

using zadi::app::Brand;

TEST(Brand, SeedColourIsOpaqueAndAcceptsALeadingHash) {
    EXPECT_EQ(Brand::seedColor(), 0xFF1E88E5u);
    EXPECT_EQ(Brand::seedColorFrom(QStringLiteral("#1E88E5")), 0xFF1E88E5u);
    // The six digits fill the lower bytes and FF goes in front as alpha, so 00ff00 becomes
    // 0xFF00FF00.
    EXPECT_EQ(Brand::seedColorFrom(QStringLiteral("00ff00")), 0xFF00FF00u);
}

TEST(Brand, SeedColourTextThatIsNotHexadecimalGivesTheFallback) {
    // One bad character rejects the whole text, and so does a 0x prefix before valid digits.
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
                      CentralCase{"http://[::1", "", "", ""}));
