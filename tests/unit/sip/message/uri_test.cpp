/*
 * Parses SIP, SIPS, TEL and other URIs and checks their parts, their written form and the rules
 * for calling two of them equal. The table compares each part and then the text that toString()
 * gives; separate tests cover decoded parameters and headers, refused text and equivalence. Parts
 * are held decoded, and writing puts back the escapes the syntax needs, so a URI may be respelled
 * without changing its meaning.
 */
#include "sip/message/uri.h"

#include "printing/case_name.h"

#include <gtest/gtest.h>

namespace zadi::sip {
namespace {

// One table row. The parts are expected in decoded form, and the views refer to string literals,
// which outlive the tests.
struct UriCase {
    std::string_view text;
    Uri::Scheme scheme;
    std::string_view user;
    std::string_view host;
    int port;                 // -1: none
    std::string_view written; // toString(); empty: same as text
};

class UriParses : public ::testing::TestWithParam<UriCase> {};

TEST_P(UriParses, ReadsPartsAndWritesThemBack) {
    const UriCase& c = GetParam();
    auto uri = parseUri(c.text);
    ASSERT_TRUE(uri) << uri.error().reason;
    EXPECT_EQ(uri->scheme, c.scheme);
    EXPECT_EQ(uri->user, c.user);
    EXPECT_EQ(uri->host, c.host);
    // Widened to int so that -1 can stand for "no port" without clashing with a real one.
    EXPECT_EQ(uri->port ? int(*uri->port) : -1, c.port);
    EXPECT_EQ(uri->toString(), c.written.empty() ? c.text : c.written);
}

// An escape returns only where it is needed: %40 in the user part is read as @ and written as %40
// again, since a plain @ would end the user part, while %75se%72 is written simply as user.
INSTANTIATE_TEST_SUITE_P(
    Table, UriParses,
    ::testing::Values(
        UriCase{"sip:alice@pbx.example.com", Uri::Scheme::Sip, "alice", "pbx.example.com", -1, {}},
        UriCase{"sips:alice@PBX.Example.com:5061;transport=tls", Uri::Scheme::Sips, "alice",
                "pbx.example.com", 5061, "sips:alice@pbx.example.com:5061;transport=tls"},
        UriCase{"sip:pbx.example.com;lr", Uri::Scheme::Sip, "", "pbx.example.com", -1, {}},
        UriCase{"sip:[2001:db8::10]:5070", Uri::Scheme::Sip, "", "[2001:db8::10]", 5070, {}},
        UriCase{"sip:I%20have%20spaces@example.net",
                Uri::Scheme::Sip,
                "I have spaces",
                "example.net",
                -1,
                {}},
        UriCase{"sip:%75se%72@example.com", Uri::Scheme::Sip, "user", "example.com", -1,
                "sip:user@example.com"},
        UriCase{"sip:user;par=u%40example.net@example.com",
                Uri::Scheme::Sip,
                "user;par=u@example.net",
                "example.com",
                -1,
                {}},
        UriCase{"tel:+1-201-555-0123;phone-context=example.com",
                Uri::Scheme::Tel,
                "+1-201-555-0123",
                "",
                -1,
                {}},
        UriCase{"urn:service:sos", Uri::Scheme::Other, "", "", -1, {}}),
    zadi::test::NamedBy<&UriCase::text>{});

TEST(Uri, KeepsParametersAndHeadersDecoded) {
    // Escapes are decoded exactly once: v%61lue%25%34%31 gives value%41. Decoding that result
    // again would wrongly turn it into valueA.
    auto uri = parseUri("sip:bob@example.com;transport=ws;lr;n%61me=v%61lue%25%34%31"
                        "?Replaces=abc%40host%3Bto-tag%3D1&Subject=hi");
    ASSERT_TRUE(uri) << uri.error().reason;
    EXPECT_EQ(uri->params.get("transport"), "ws");
    EXPECT_EQ(uri->params.get("lr"), "");
    // get() gives an empty string for a parameter without a value, so hasValue is what shows that
    // lr came with no equals sign.
    EXPECT_FALSE(uri->params.find("lr")->hasValue);
    EXPECT_EQ(uri->params.get("name"), "value%41");
    ASSERT_EQ(uri->headers.size(), 2u);
    EXPECT_EQ(uri->headers[0].first, "Replaces");
    EXPECT_EQ(uri->headers[0].second, "abc@host;to-tag=1");
    // Written back, the escapes the grammar needs come back and nothing else changes meaning.
    auto again = parseUri(uri->toString());
    ASSERT_TRUE(again) << uri->toString();
    EXPECT_TRUE(uriEquivalent(*uri, *again));
    EXPECT_EQ(again->headers[0].second, "abc@host;to-tag=1");
}

TEST(Uri, RefusesMalformedText) {
    // Refusals include a port above 65535, an escape cut short (%2 followed by @), a scheme
    // starting with a digit and letters in a telephone number.
    for (std::string_view text :
         {"", "alice@example.com", "sip:", "sip:alice@", "sip:alice@exa mple.com",
          "sip:alice@example.com:99999", "sip:alice@example.com:5x", "sip:al%2@example.com",
          "sip:@example.com", "sip:alice@[2001:db8::1", "<sip:alice@example.com>",
          "sip:alice@example.com;;lr", "1sip:alice@example.com", "tel:", "tel:555-CALL"}) {
        EXPECT_FALSE(parseUri(text)) << text;
    }
}

TEST(Uri, EquivalenceFollowsTheComparisonRules) {
    // Dereferences both results unchecked, so use it only with texts that parse.
    auto eq = [](std::string_view a, std::string_view b) {
        return uriEquivalent(*parseUri(a), *parseUri(b));
    };
    EXPECT_TRUE(eq("sip:%61lice@atlanta.com;transport=TCP", "sip:alice@AtLanTa.CoM;Transport=tcp"));
    // A parameter present on one side only is ignored here, but security, given on both sides
    // below with different values, makes the URIs differ.
    EXPECT_TRUE(eq("sip:carol@chicago.com", "sip:carol@chicago.com;newparam=5"));
    // The host ignores letter case; the user part does not.
    EXPECT_FALSE(eq("SIP:ALICE@AtLanTa.CoM", "sip:alice@atlanta.com"));
    // Defaults are not filled in: leaving out the port or the transport is not the same as writing
    // 5060 or udp.
    EXPECT_FALSE(eq("sip:bob@biloxi.com", "sip:bob@biloxi.com:5060"));
    EXPECT_FALSE(eq("sip:bob@biloxi.com", "sip:bob@biloxi.com;transport=udp"));
    EXPECT_FALSE(eq("sip:carol@chicago.com;security=on", "sip:carol@chicago.com;security=off"));
    // Visual separators in a telephone number don't count.
    EXPECT_TRUE(eq("tel:+1-201-555-0123", "tel:+12015550123"));
}

} // namespace
} // namespace zadi::sip
