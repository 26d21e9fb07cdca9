/*
 * Tests the client side of digest authentication for SIP. A challenge text is parsed, combined
 * with the user's data into a response hash, and written as the value of an authorization header;
 * the vector table runs this whole path. Other tests cover what the parser reads and refuses, the
 * exact header text, the choice among several challenges in one message, and client nonces.
 * Failures come back as results that test false and carry a reason, so a result is checked before
 * its value is used.
 */
#include "sip/auth/digest.h"
#include "sip/message/message.h"

#include <gtest/gtest.h>

#include <set>

namespace zadi::sip {
namespace {

// Published example vectors (RFC 2617 section 3.5 and RFC 7616 section 3.9.1) plus vectors for
// the forms they do not cover, computed independently.
struct VectorCase {
    std::string_view name;
    std::string_view challenge;
    std::string_view username, password, method, uri, cnonce;
    // Use count of the nonce. With qop it is part of the hash, so a second use of the same nonce
    // gives another response.
    uint32_t nc;
    // Enters the hash only with qop "auth-int", as in the Sha256AuthInt case.
    std::string_view body;
    std::string_view response;
};

class DigestVectors : public ::testing::TestWithParam<VectorCase> {};

TEST_P(DigestVectors, ComputeTheExpectedResponse) {
    const VectorCase& c = GetParam();
    auto challenge = parseDigestChallenge(c.challenge);
    ASSERT_TRUE(challenge) << challenge.error().reason;
    // Filled by position, so the order must follow the members of DigestInput.
    DigestInput in{c.username, c.password, c.method, c.uri, c.cnonce, c.nc, c.body};
    auto response = computeDigestResponse(*challenge, in);
    ASSERT_TRUE(response) << response.error().reason;
    EXPECT_EQ(*response, c.response);
    auto header = buildDigestAuthorization(*challenge, in);
    ASSERT_TRUE(header);
    // The header must carry the same hash in quotes, which shows that both functions agree on the
    // choice of qop and algorithm.
    EXPECT_NE(header->find("response=\"" + std::string(c.response) + "\""), std::string::npos)
        << *header;
}

// The two published password spellings differ, "Circle Of Life" and "Circle of Life", and each
// hash fits only its own. Where a challenge offers both "auth" and "auth-int", the expected
// response is the one for "auth". NoQop has an empty cnonce because the older form hashes neither
// a cnonce nor a count.
INSTANTIATE_TEST_SUITE_P(
    Table, DigestVectors,
    ::testing::Values(
        VectorCase{"Rfc2617",
                   R"(Digest realm="testrealm@host.com", qop="auth,auth-int", )"
                   R"(nonce="dcd98b7102dd2f0e8b11d0f600bfb0c093", )"
                   R"(opaque="5ccc069c403ebaf9f0171e9517f40e41")",
                   "Mufasa",
                   "Circle Of Life",
                   "GET",
                   "/dir/index.html",
                   "0a4f113b",
                   1,
                   {},
                   "6629fae49393a05397450978507c4ef1"},
        VectorCase{"Rfc7616Md5",
                   R"(Digest realm="http-auth@example.org", qop="auth, auth-int", algorithm=MD5, )"
                   R"(nonce="7ypf/xlj9XXwfDPEoM4URrv/xwf94BcCAzFZH4GiTo0v", )"
                   R"(opaque="FQhe/qaU925kfnzjCev0ciny7QMkPqMAFRtzCUYo5tdS")",
                   "Mufasa",
                   "Circle of Life",
                   "GET",
                   "/dir/index.html",
                   "f2/wE4q74E6zIJEtWaHKaf5wv/H5QzzpXusqGemxURZJ",
                   1,
                   {},
                   "8ca523f5e9506fed4657c9700eebdbec"},
        VectorCase{"Rfc7616Sha256",
                   R"(Digest realm="http-auth@example.org", qop="auth, auth-int", )"
                   R"(algorithm=SHA-256, nonce="7ypf/xlj9XXwfDPEoM4URrv/xwf94BcCAzFZH4GiTo0v", )"
                   R"(opaque="FQhe/qaU925kfnzjCev0ciny7QMkPqMAFRtzCUYo5tdS")",
                   "Mufasa",
                   "Circle of Life",
                   "GET",
                   "/dir/index.html",
                   "f2/wE4q74E6zIJEtWaHKaf5wv/H5QzzpXusqGemxURZJ",
                   1,
                   {},
                   "753927fa0e85d155564e2e272a28d1802ca10daf4496794697cf8db5856cb6c1"},
        VectorCase{"NoQop",
                   R"(Digest realm="asterisk",nonce="abc123nonce")",
                   "alice",
                   "s3cr3t",
                   "REGISTER",
                   "sip:pbx.example.com",
                   {},
                   1,
                   {},
                   "224e3806ea945e51e39d345f404ebc02"},
        VectorCase{"Md5SessSecondUse",
                   R"(Digest realm="asterisk", nonce="n0nce", algorithm=MD5-sess, qop=auth)",
                   "alice",
                   "s3cr3t",
                   "INVITE",
                   "sip:bob@example.com",
                   "c0ffee",
                   2,
                   {},
                   "90cdd61e3a0d4ddcc092ba0cd8e1db9a"},
        VectorCase{"Sha256AuthInt",
                   R"(Digest realm="asterisk", nonce="n0nce", algorithm=SHA-256, qop="auth-int")",
                   "alice", "s3cr3t", "MESSAGE", "sip:bob@example.com", "c0ffee", 1, "hello",
                   "f5371cac7b3797df9d0c78be7fda26ff2310c87febdae0c05697f5482cf2a620"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(DigestChallenge, ReadsEveryField) {
    auto c = parseDigestChallenge(
        R"(Digest realm="sip.example.com", domain="sip:sip.example.com", qop="auth,auth-int", )"
        R"(nonce="a\"b", opaque="", stale=TRUE, algorithm=SHA-256-sess, futureparam=x)");
    ASSERT_TRUE(c) << c.error().reason;
    EXPECT_EQ(c->realm, "sip.example.com");
    // The backslash in the quoted text is an escape and is removed: a\"b is read as a"b.
    EXPECT_EQ(c->nonce, "a\"b");
    // Tells an opaque that is present but empty from one that is absent, since a client has to
    // send back what it was given.
    EXPECT_TRUE(c->hasOpaque);
    EXPECT_EQ(c->opaque, "");
    // The value is matched without regard to case, and the unknown futureparam does not spoil the
    // challenge.
    EXPECT_TRUE(c->stale);
    EXPECT_EQ(c->algorithm, DigestAlgorithm::Sha256Sess);
    // The quoted list is split at its commas and keeps its order.
    EXPECT_EQ(c->qop, (std::vector<std::string>{"auth", "auth-int"}));
    EXPECT_EQ(c->domain, "sip:sip.example.com");
    // The scheme name may be in lower case, and stale=false is read as a value, not merely as a
    // present flag.
    EXPECT_FALSE(parseDigestChallenge(R"(digest realm="r",nonce="n",stale=false)")->stale);
}

// A challenge is refused when its scheme is wrong, realm or nonce is missing, the nonce is empty,
// the algorithm or qop is not supported, or the syntax is broken. In the text with realm="r, the
// quote closes only before n, so no proper nonce follows.
TEST(DigestChallenge, RefusesWhatCannotBeAnswered) {
    for (std::string_view text :
         {"", "Basic realm=\"x\"", "Digest", "Digest nonce=\"n\"", "Digest realm=\"r\"",
          "Digest realm=\"r\", nonce=\"\"", "Digest realm=\"r\", nonce=\"n\", algorithm=SHA-512",
          "Digest realm=\"r\", nonce=\"n\", qop=\"auth-conf\"", "Digest realm=\"r, nonce=\"n\"",
          "Digest realm=\"r\" nonce=\"n\"", "Digest realm", "Digestrealm=\"r\",nonce=\"n\""}) {
        EXPECT_FALSE(parseDigestChallenge(text)) << text;
    }
}

TEST(DigestAuthorization, WritesTheCredentialsPeersExpect) {
    auto c = parseDigestChallenge(
        R"(Digest realm="example.com", nonce="xyz", qop="auth", opaque="op\"q")");
    ASSERT_TRUE(c);
    DigestInput in;
    in.username = "ali\"ce";
    in.password = "pw";
    in.method = "REGISTER";
    in.digestUri = "sip:example.com";
    in.cnonce = "0a4f113b";
    // Written as eight hex digits padded with zeros: 0x1f, which is 31, becomes 0000001f.
    in.nonceCount = 0x1f;
    auto value = buildDigestAuthorization(*c, in);
    ASSERT_TRUE(value) << value.error().reason;
    // The hash is taken from the function itself, because this test is about the layout of the
    // header; the vectors above pin the hash values.
    const std::string response = *computeDigestResponse(*c, in);
    // Quotes inside the username and opaque are escaped again, while qop and nc stand without
    // quotes. The comparison is exact, so the order of the fields counts as well.
    EXPECT_EQ(*value, "Digest username=\"ali\\\"ce\", realm=\"example.com\", nonce=\"xyz\", "
                      "uri=\"sip:example.com\", response=\"" +
                          response +
                          "\", cnonce=\"0a4f113b\", qop=auth, nc=0000001f, opaque=\"op\\\"q\"");

    // Without qop there is no cnonce, qop or nc; a named algorithm is echoed back.
    auto plain = parseDigestChallenge(R"(Digest realm="r", nonce="n", algorithm=MD5)");
    auto plainValue = buildDigestAuthorization(*plain, in);
    ASSERT_TRUE(plainValue);
    // The input still holds a cnonce and a count, so their absence here is decided by the
    // challenge alone.
    EXPECT_EQ(plainValue->find("cnonce"), std::string::npos);
    EXPECT_EQ(plainValue->find("nc="), std::string::npos);
    EXPECT_NE(plainValue->find("algorithm=MD5"), std::string::npos);

    // A qop challenge without a client nonce, or fields that would break the header, fail.
    DigestInput noCnonce = in;
    // With qop the cnonce is part of the hash, so an empty one must give an error and not a
    // header.
    noCnonce.cnonce = {};
    EXPECT_FALSE(buildDigestAuthorization(*c, noCnonce));
    DigestInput injected = in;
    // A line break in the name would end the header and begin a second one, so the call must fail.
    injected.username = "alice\r\nX-Evil: 1";
    EXPECT_FALSE(buildDigestAuthorization(*c, injected));
}

// Adds one header per challenge. Code 407 uses the proxy's header name, and other codes use
// WWW-Authenticate.
Message challengeResponse(int code, std::initializer_list<std::string_view> challenges) {
    Message m = Message::response(code);
    for (std::string_view value : challenges)
        m.addHeader(code == 407 ? "Proxy-Authenticate" : "WWW-Authenticate", value);
    return m;
}

TEST(DigestSelection, PicksTheStrongestUsableChallenge) {
    // The weaker MD5 challenge comes first and a Basic one stands in between, so picking the first
    // entry would fail. The nonce shows which challenge was chosen.
    auto best = selectDigestChallenge(challengeResponse(
        401, {R"(Digest realm="r", nonce="md5", algorithm=MD5)", R"(Basic realm="r")",
              R"(Digest realm="r", nonce="sha", algorithm=SHA-256)"}));
    ASSERT_TRUE(best) << best.error().reason;
    EXPECT_EQ(best->nonce, "sha");

    auto proxy = selectDigestChallenge(challengeResponse(407, {R"(Digest realm="p", nonce="1")"}));
    ASSERT_TRUE(proxy);
    EXPECT_EQ(proxy->realm, "p");
    EXPECT_EQ(authorizationHeaderFor(407), "Proxy-Authorization");
    EXPECT_EQ(authorizationHeaderFor(401), "Authorization");

    auto onlyBasic = selectDigestChallenge(challengeResponse(401, {R"(Basic realm="r")"}));
    ASSERT_FALSE(onlyBasic);
    // The reason must name the scheme that was offered, so that a failed login can be explained.
    EXPECT_NE(onlyBasic.error().reason.find("Basic"), std::string::npos);
    // A 401 without a challenge header and a 200, which asks for no credentials, both give an
    // error.
    EXPECT_FALSE(selectDigestChallenge(challengeResponse(401, {})));
    EXPECT_FALSE(selectDigestChallenge(Message::response(200)));
    // A 407 carries its challenge in Proxy-Authenticate only.
    Message wrongHeader = Message::response(407);
    wrongHeader.addHeader("WWW-Authenticate", R"(Digest realm="r", nonce="n")");
    EXPECT_FALSE(selectDigestChallenge(wrongHeader));
}

TEST(DigestAuthorization, ClientNoncesAreFreshHex) {
    std::set<std::string> seen;
    for (int i = 0; i < 50; ++i) {
        const std::string cnonce = makeCnonce();
        // A cnonce has 32 lower-case hex digits; fifty calls must give fifty different ones.
        EXPECT_EQ(cnonce.size(), 32u);
        EXPECT_EQ(cnonce.find_first_not_of("0123456789abcdef"), std::string::npos);
        seen.insert(cnonce);
    }
    EXPECT_EQ(seen.size(), 50u);
}

} // namespace
} // namespace zadi::sip
