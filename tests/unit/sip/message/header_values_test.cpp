/*
 * Feeds SIP header text to the header parsers and compares the fields they return, and for some
 * values also the text they write back. Accepted name-addresses run through a table that also
 * checks a second parse of the written form; the other header kinds have one test per topic,
 * mixing good values with lists of refused ones. A parser's result tests false on refusal, and on
 * success it is dereferenced to reach the fields. No test leaves state behind for another.
 */
#include "sip/message/header_names.h"
#include "sip/message/header_values.h"
#include "sip/message/name_addr.h"
#include "sip/message/via.h"

#include "printing/case_name.h"

#include <gtest/gtest.h>

namespace zadi::sip {
namespace {

// One table row: the input text, then the fields expected from it. The views point at string
// literals, which live for the whole run, so copying a row is harmless. An empty tag stands for an
// address without one.
struct NameAddrCase {
    std::string_view text;
    std::string_view displayName;
    std::string_view uri;
    std::string_view tag;
};

class NameAddrParses : public ::testing::TestWithParam<NameAddrCase> {};

TEST_P(NameAddrParses, ReadsDisplayNameUriAndTag) {
    const NameAddrCase& c = GetParam();
    auto addr = parseNameAddr(c.text);
    // Stops the test here on failure, since the lines below dereference the result.
    ASSERT_TRUE(addr) << addr.error().reason;
    EXPECT_EQ(addr->displayName, c.displayName);
    EXPECT_EQ(addr->uri.toString(), c.uri);
    EXPECT_EQ(addr->tag(), c.tag);
    // What we write reads back the same.
    auto again = parseNameAddr(addr->toString());
    // The second parse is compared field by field, not as text, because writing may normalise: two
    // blanks in "Bob  Smith" are read as one, so input and output can differ while the meaning
    // stays.
    ASSERT_TRUE(again) << addr->toString();
    EXPECT_EQ(again->displayName, addr->displayName);
    EXPECT_EQ(again->uri.toString(), addr->uri.toString());
    EXPECT_EQ(again->tag(), addr->tag());
}

INSTANTIATE_TEST_SUITE_P(
    Table, NameAddrParses,
    ::testing::Values(
        NameAddrCase{R"("Alice" <sip:alice@example.com>;tag=9fxced76sl)", "Alice",
                     "sip:alice@example.com", "9fxced76sl"},
        // A bare URI: its ;tag belongs to the header, not to the URI.
        NameAddrCase{"sip:bob@example.com;tag=abc", "", "sip:bob@example.com", "abc"},
        // Parameters inside <> stay the URI's.
        NameAddrCase{"<sip:bob@example.com;transport=ws>;tag=x", "",
                     "sip:bob@example.com;transport=ws", "x"},
        NameAddrCase{R"("J Rosenberg \\\"" <sip:jdrosen@example.com> ; tag = 98asjd8)",
                     R"(J Rosenberg \")", "sip:jdrosen@example.com", "98asjd8"},
        NameAddrCase{"caller<sip:caller@example.com>;tag=323", "caller", "sip:caller@example.com",
                     "323"},
        NameAddrCase{"Bob  Smith <tel:+15551234>", "Bob Smith", "tel:+15551234", ""},
        NameAddrCase{"José Silva <sip:jose@example.com>", "José Silva", "sip:jose@example.com", ""},
        NameAddrCase{R"("José \"Zé\"" <sip:jose@example.com>)", "José \"Zé\"",
                     "sip:jose@example.com", ""}),
    zadi::test::NamedBy<&NameAddrCase::text>{});

// Among these are an unclosed quote, a comma in an unquoted name, a missing closing bracket, a
// bare URI with a ? part, empty parameters, a quoted name without brackets and a blank just inside
// the brackets.
TEST(NameAddr, RefusesMalformedAddresses) {
    for (std::string_view text :
         {"", "\"Mr. J. User <sip:j.user@example.com>", "Watson, Thomas <sip:t@example.org>",
          "<sip:alice@example.com", "sip:user@example.com?Route=%3Csip:x%3E",
          "<sip:alice@example.com>;;;;", "\"Joe\" sip:joe@example.org", "< sip:a@b.org >"}) {
        EXPECT_FALSE(parseNameAddr(text)) << text;
    }
}

TEST(NameAddr, ContactListAndWildcard) {
    // The comma inside the quoted "B, Jr." must not split the list, so two contacts come out, not
    // three.
    auto list = parseContactList(
        R"(<sip:a@h1.example.com>;expires=60, "B, Jr." <sip:b@h2.example.com>;q=0.5)");
    ASSERT_TRUE(list) << list.error().reason;
    // Guards the indexing below; with fewer contacts it would run past the end.
    ASSERT_EQ(list->contacts.size(), 2u);
    EXPECT_EQ(list->contacts[0].params.get("expires"), "60");
    EXPECT_EQ(list->contacts[1].displayName, "B, Jr.");
    EXPECT_EQ(list->contacts[1].params.get("q"), "0.5");
    auto star = parseContactList(" * ");
    ASSERT_TRUE(star);
    EXPECT_TRUE(star->wildcard);
    // An empty element between two commas refuses the whole contact list, whereas parseTokenList
    // below skips one.
    EXPECT_FALSE(parseContactList("<sip:a@b.com>, ,<sip:c@d.com>"));
}

TEST(Via, ReadsProtocolSentByAndParameters) {
    // Blanks around the slashes, semicolons and equals sign are tolerated, and the transport is
    // read in upper case.
    auto via = parseVia("SIP / 2.0 / wss df7jal23ls0d.invalid:443 ; branch = z9hG4bKnashds7 ;rport;"
                        "received=192.0.2.4");
    ASSERT_TRUE(via) << via.error().reason;
    EXPECT_EQ(via->transport, "WSS");
    EXPECT_EQ(via->host, "df7jal23ls0d.invalid");
    EXPECT_EQ(via->port, 443);
    EXPECT_EQ(via->branch(), "z9hG4bKnashds7");
    // A bare rport is a request without a port, so the flag is true while rport() has no value.
    // Once filled in, as in rport=5061 below, rport() gives the number.
    EXPECT_TRUE(via->rportRequested());
    EXPECT_EQ(via->rport(), std::nullopt);
    EXPECT_EQ(via->received(), "192.0.2.4");
    // Written back, the blanks are gone and the parameters keep the order they arrived in.
    EXPECT_EQ(
        via->toString(),
        "SIP/2.0/WSS df7jal23ls0d.invalid:443;branch=z9hG4bKnashds7;rport;received=192.0.2.4");

    // An IPv6 sent-by host keeps its brackets, while the received parameter takes the address
    // without them, colons included.
    auto filled = parseVia("SIP/2.0/UDP [2001:db8::9:1];received=2001:db8::9:255;rport=5061");
    ASSERT_TRUE(filled) << filled.error().reason;
    EXPECT_EQ(filled->host, "[2001:db8::9:1]");
    EXPECT_EQ(filled->received(), "2001:db8::9:255");
    EXPECT_EQ(filled->rport(), 5061);

    auto list = parseViaList("SIP/2.0/TCP a.example.com;branch=z9hG4bK1 ,SIP/2.0/UDP b:5060");
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 2u);
    EXPECT_EQ((*list)[1].port, 5060);
}

TEST(Via, RefusesMalformedValues) {
    for (std::string_view text :
         {"", "SIP/2.0 host", "SIP/2.0/UDP", "SIP/2.0/UDP 192.0.2.15;;,;,,",
          "SIP/2.0/UDP host:70000", "SIP/2.0/UDP host;branch=", "SIP/2.0/UDP host;rport=x",
          "SIP/2.0/UDP ho$t", "SIP/2.0/UDP host;branch=\"unterminated"}) {
        EXPECT_FALSE(parseVia(text)) << text;
    }
    // Another protocol version is well formed but not spoken here, so the error carries SIP
    // response code 505 for the caller to answer with.
    auto other = parseVia("SIP/7.0/UDP c.example.com");
    ASSERT_FALSE(other);
    EXPECT_EQ(other.error().responseCode, 505);
}

TEST(HeaderValues, CSeqBoundsAndMethod) {
    // Leading zeros and outer blanks are accepted but not kept: 0009 becomes 9 and is written as
    // "9 INVITE".
    auto cseq = parseCSeq(" 0009  INVITE ");
    ASSERT_TRUE(cseq);
    EXPECT_EQ(cseq->number, 9u);
    EXPECT_EQ(cseq->method, "INVITE");
    EXPECT_EQ(cseq->toString(), "9 INVITE");
    // 2147483647 is 2^31 - 1, the largest number accepted; the first text in the loop is one
    // higher. 36893488147419103232 is 2^65, which would wrap to 0 in 64 bits, so the overflow has
    // to be noticed while the digits are read.
    EXPECT_TRUE(parseCSeq("2147483647 ACK"));
    for (std::string_view text : {"2147483648 ACK", "36893488147419103232 REGISTER", "INVITE", "12",
                                  "-1 BYE", "1 IN VITE", "1\tBYE,"}) {
        EXPECT_FALSE(parseCSeq(text)) << text;
    }
}

TEST(HeaderValues, MediaTypeEventAndSubscriptionState) {
    auto media = parseMediaType("Multipart/Mixed ; boundary=\"7a9c bec\"");
    ASSERT_TRUE(media);
    EXPECT_TRUE(media->is("multipart", "mixed"));
    EXPECT_EQ(media->params.get("boundary"), "7a9c bec");
    // Type and subtype come out in lower case, but the boundary is kept exactly. Its quotes are
    // removed on reading and put back on writing because the value contains a blank.
    EXPECT_EQ(media->toString(), "multipart/mixed;boundary=\"7a9c bec\"");
    EXPECT_FALSE(parseMediaType("application"));
    EXPECT_FALSE(parseMediaType("/sdp"));

    auto event = parseEvent("Dialog;id=17;call-id=abc");
    ASSERT_TRUE(event);
    EXPECT_EQ(event->package, "dialog");
    EXPECT_EQ(event->id(), "17");
    EXPECT_FALSE(parseEvent(";id=1"));

    auto state = parseSubscriptionState("terminated;reason=timeout;retry-after=30");
    ASSERT_TRUE(state);
    EXPECT_EQ(state->state, "terminated");
    EXPECT_EQ(state->reason(), "timeout");
    EXPECT_EQ(state->retryAfter(), 30u);
    // A missing parameter gives no value rather than 0, so a caller can tell "not sent" from "zero
    // seconds".
    EXPECT_EQ(state->expires(), std::nullopt);
    EXPECT_EQ(parseSubscriptionState("active; expires=600")->expires(), 600u);
    // A parameter that should be a number and isn't refuses the whole header; it is not treated as
    // missing.
    EXPECT_FALSE(parseSubscriptionState("active;expires=soon"));
}

TEST(HeaderValues, SessionExpiresAndReplaces) {
    auto expires = parseSessionExpires("1800 ; Refresher=UAS");
    ASSERT_TRUE(expires);
    EXPECT_EQ(expires->interval, 1800u);
    EXPECT_EQ(expires->refresher(), "uas");
    // Without a refresher parameter the accessor gives an empty string.
    EXPECT_EQ(parseSessionExpires("90")->refresher(), "");
    // An interval of zero and a semicolon with nothing after it are both refused.
    for (std::string_view bad : {"0", "", "ninety", "90;"})
        EXPECT_FALSE(parseSessionExpires(bad)) << bad;

    auto replaces = parseReplacesHeader("Ab12@host.test ;to-tag=7743; From-Tag=6472;early-only");
    ASSERT_TRUE(replaces);
    EXPECT_EQ(replaces->callId, "Ab12@host.test");
    EXPECT_EQ(replaces->params.get("to-tag"), "7743");
    // Parameter names match in any letter case: From-Tag is found as from-tag.
    EXPECT_EQ(replaces->params.get("from-tag"), "6472");
    EXPECT_TRUE(replaces->params.has("early-only"));
    EXPECT_FALSE(parseReplacesHeader(";to-tag=1;from-tag=2"));
    EXPECT_FALSE(parseReplacesHeader("abc;to-tag=1;;"));
}

TEST(HeaderValues, DeltaSecondsClampAndTokenLists) {
    EXPECT_EQ(*parseDeltaSeconds("3600"), 3600u);
    // A 1 with a hundred zeros is clamped to 2^32 - 1, unlike an oversized CSeq number, which is
    // refused.
    EXPECT_EQ(*parseDeltaSeconds("1" + std::string(100, '0')), 4294967295u);
    EXPECT_FALSE(parseDeltaSeconds("-1"));
    EXPECT_FALSE(parseDeltaSeconds(""));

    auto allow = parseTokenList("INVITE, ACK,,BYE ,CANCEL");
    ASSERT_TRUE(allow);
    // The empty element in "ACK,,BYE" is skipped, so four tokens remain.
    EXPECT_EQ(*allow, (std::vector<std::string>{"INVITE", "ACK", "BYE", "CANCEL"}));
    EXPECT_FALSE(parseTokenList("timer, 100rel x"));
}

TEST(HeaderNames, CompactFormsAndCase) {
    EXPECT_TRUE(headerNameEquals("f", "From"));
    EXPECT_TRUE(headerNameEquals("FROM", "from"));
    EXPECT_TRUE(headerNameEquals("I", "call-id"));
    EXPECT_FALSE(headerNameEquals("f", "To"));
    // Percent escapes mean nothing in a header name: %6F is not read as the letter o.
    EXPECT_FALSE(headerNameEquals("C%6Fntact", "Contact"));
    EXPECT_EQ(canonicalHeaderName("v"), "Via");
    EXPECT_EQ(canonicalHeaderName("call-id"), "Call-ID");
    EXPECT_EQ(canonicalHeaderName("www-authenticate"), "WWW-Authenticate");
    EXPECT_EQ(canonicalHeaderName("X-Custom"), "X-Custom");
    EXPECT_TRUE(isListHeader("m"));
    // The commas inside one WWW-Authenticate challenge separate its parameters, so splitting the
    // value there would tear it apart.
    EXPECT_FALSE(isListHeader("WWW-Authenticate"));
}

} // namespace
} // namespace zadi::sip
