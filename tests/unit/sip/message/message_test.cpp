/*
 * Checks the message type from raw text to typed values and back. parseMessage() checks the start
 * line, headers and body length and gives either a Message or an error; the Message is then read
 * by header name or through typed accessors such as cseq(), edited, and written out by
 * serialize(). responseTo() builds an answer from a parsed request. Where parsing fails there is
 * no Message, so badRequestFor() works from the raw text and the error. A large table pins down
 * what is refused, and a separate test what is tolerated.
 */
#include "sip/message/message.h"

#include <gtest/gtest.h>

namespace zadi::sip {
namespace {

// A typical challenge from a registrar over WebSocket, with compact and odd-case names.
constexpr std::string_view kRegister401 =
    "SIP/2.0 401 Unauthorized\r\n"
    "v: SIP/2.0/WSS df7jal23ls0d.invalid;branch=z9hG4bKnashds7;rport=50123;received=192.0.2.4\r\n"
    "Via: SIP/2.0/WSS proxy.example.com;branch=z9hG4bK1, SIP/2.0/WSS edge.example.com\r\n"
    "f: <sip:alice@example.com>;tag=a73kszlfl\r\n"
    "To: <sip:alice@example.com>;tag=1410948204\r\n"
    "call-id: 1j9FpLxk3uxtm8tn@df7jal23ls0d.invalid\r\n"
    "CSeq: 1 REGISTER\r\n"
    "WWW-Authenticate: Digest realm=\"example.com\", "
    "nonce=\"ea9c8e88df84f1cec4341ae6cbe5a359\",\r\n"
    "  algorithm=MD5, qop=\"auth\"\r\n"
    "Allow: INVITE, ACK\r\n"
    "Allow: BYE\r\n"
    "l: 0\r\n"
    "\r\n";

TEST(Message, ParsesStartLineAndHeadersByAnyName) {
    auto parsed = parseMessage(kRegister401);
    ASSERT_TRUE(parsed) << parsed.error().reason;
    const Message& m = *parsed;
    EXPECT_TRUE(m.isResponse());
    EXPECT_EQ(m.statusCode(), 401);
    EXPECT_EQ(m.reasonPhrase(), "Unauthorized");
    EXPECT_EQ(m.callId(), "1j9FpLxk3uxtm8tn@df7jal23ls0d.invalid");
    EXPECT_EQ(m.header("from"), "<sip:alice@example.com>;tag=a73kszlfl");
    // Compact and full names reach the same field in any case: the text says "f:", yet "from", "F"
    // and "From" all find it.
    EXPECT_EQ(m.header("F"), m.header("From"));
    EXPECT_EQ(m.header("Max-Forwards"), std::nullopt);
    // Folded lines are joined with one space.
    EXPECT_EQ(m.header("WWW-Authenticate"),
              "Digest realm=\"example.com\", nonce=\"ea9c8e88df84f1cec4341ae6cbe5a359\", "
              "algorithm=MD5, qop=\"auth\"");
    // headers() counts header lines, so "v:" and "Via:" make two. vias() and headerValues() also
    // split at commas: the second Via line holds two entries, giving three vias, and the two Allow
    // lines give three methods.
    EXPECT_EQ(m.headers("Via").size(), 2u);
    EXPECT_EQ(m.headerValues("Allow"), (std::vector<std::string_view>{"INVITE", "ACK", "BYE"}));

    auto vias = m.vias();
    ASSERT_TRUE(vias);
    ASSERT_EQ(vias->size(), 3u);
    EXPECT_EQ((*vias)[0].rport(), 50123);
    EXPECT_EQ((*vias)[0].received(), "192.0.2.4");
    EXPECT_EQ((*vias)[2].host, "edge.example.com");
    // The first Via is the one added last on the way, and its branch identifies the transaction,
    // so the order of the entries matters.
    EXPECT_EQ(m.topVia()->branch(), "z9hG4bKnashds7");
    EXPECT_EQ(m.cseq()->method, "REGISTER");
    EXPECT_EQ(m.from()->tag(), "a73kszlfl");
    EXPECT_EQ(m.to()->tag(), "1410948204");
    EXPECT_TRUE(m.body().empty());
}

TEST(Message, SerializesWhatPeersExpectAndReadsItBack) {
    Message req = Message::request("INVITE", "sip:bob@example.com");
    req.addHeader("Via", "SIP/2.0/WSS df7jal23ls0d.invalid;branch=z9hG4bK776asdhds;rport");
    req.addHeader("Max-Forwards", "70");
    req.addHeader("t", "<sip:bob@example.com>");
    req.addHeader("From", "\"Alice\" <sip:alice@example.com>;tag=1928301774");
    req.addHeader("Call-ID", "a84b4c76e66710@pc33.example.com");
    req.addHeader("CSeq", "314159 INVITE");
    req.addHeader("Content-Length", "999"); // stale: the serializer writes the real length
    req.setBody("v=0\r\n", "application/sdp");
    // Prepending puts this Via above the existing one, as each sender on the path has to do.
    req.prependHeader("Via", "SIP/2.0/WSS first.example.com;branch=z9hG4bK0");

    const std::string wire = req.serialize();
    // The compact "t" is written as To, the stale 999 is left out, and the real length follows the
    // Content-Type that setBody() added: "v=0" with CR and LF is 5 bytes. The other headers keep
    // the order in which they were added.
    EXPECT_EQ(wire, "INVITE sip:bob@example.com SIP/2.0\r\n"
                    "Via: SIP/2.0/WSS first.example.com;branch=z9hG4bK0\r\n"
                    "Via: SIP/2.0/WSS df7jal23ls0d.invalid;branch=z9hG4bK776asdhds;rport\r\n"
                    "Max-Forwards: 70\r\n"
                    "To: <sip:bob@example.com>\r\n"
                    "From: \"Alice\" <sip:alice@example.com>;tag=1928301774\r\n"
                    "Call-ID: a84b4c76e66710@pc33.example.com\r\n"
                    "CSeq: 314159 INVITE\r\n"
                    "Content-Type: application/sdp\r\n"
                    "Content-Length: 5\r\n"
                    "\r\n"
                    "v=0\r\n");
    auto back = parseMessage(wire);
    ASSERT_TRUE(back) << back.error().reason;
    EXPECT_EQ(back->method(), "INVITE");
    EXPECT_EQ(back->body(), "v=0\r\n");
    // Writing the parsed message again gives the same bytes, so reading and writing lose nothing
    // here.
    EXPECT_EQ(back->serialize(), wire);
}

TEST(Message, EditingHeadersKeepsOrderAndSurvivesCopies) {
    auto parsed = parseMessage(kRegister401);
    ASSERT_TRUE(parsed);
    Message copy = *parsed;
    // setHeader() replaces each field of that name by a single one: the compact "v" line and the
    // Via line both go, and the new value takes the place of the first, at the front of the
    // message.
    copy.setHeader("via", "SIP/2.0/WSS only.example.com;branch=z9hG4bKx");
    EXPECT_EQ(copy.headers("Via"),
              (std::vector<std::string_view>{"SIP/2.0/WSS only.example.com;branch=z9hG4bKx"}));
    EXPECT_EQ(copy.headerFields().front().value, "SIP/2.0/WSS only.example.com;branch=z9hG4bKx");
    EXPECT_EQ(copy.topVia()->host, "only.example.com");
    copy.setHeader("f", "<sip:carol@example.com>;tag=c");
    // This adds a second CSeq above the old one instead of replacing it. cseq() reads the first,
    // so it gives 7, and it must not return a value parsed before the edit.
    copy.prependHeader("CSeq", "7 REGISTER");
    EXPECT_EQ(copy.from()->uri.user, "carol");
    EXPECT_EQ(copy.cseq()->number, 7u);
    EXPECT_EQ(parsed->from()->uri.user, "alice");
    EXPECT_EQ(parsed->cseq()->number, 1u);
    // The result counts removed header lines, not values: two Allow lines, though they hold three
    // methods.
    EXPECT_EQ(copy.removeHeader("Allow"), 2u);
    EXPECT_FALSE(copy.hasHeader("Allow"));
    // The original is untouched and its views are still valid after the copy is gone.
    {
        // Header values are handed out as string_views into the message. Changing and destroying a
        // copy must therefore never move or free text that another message still points to.
        Message temporary = copy;
        temporary.addHeader("X-Temp", std::string(1000, 'x'));
    }
    EXPECT_EQ(parsed->headers("Via").size(), 2u);
    EXPECT_EQ(parsed->headerValues("Allow").size(), 3u);
}

TEST(Message, ResponseToCopiesTheTransactionHeaders) {
    auto invite = parseMessage("INVITE sip:bob@example.com SIP/2.0\r\n"
                               "Via: SIP/2.0/WSS a.invalid;branch=z9hG4bK1\r\n"
                               "Via: SIP/2.0/WSS b.invalid;branch=z9hG4bK2\r\n"
                               "From: <sip:alice@example.com>;tag=1\r\n"
                               "To: <sip:bob@example.com>\r\n"
                               "Call-ID: c1@a.invalid\r\n"
                               "CSeq: 2 INVITE\r\n"
                               "Contact: <sip:alice@a.invalid;transport=ws>\r\n"
                               "Content-Length: 0\r\n\r\n");
    ASSERT_TRUE(invite) << invite.error().reason;
    // Both Via lines are copied so that the answer can travel back along the path of the request,
    // and Call-ID and CSeq let the sender match it. Contact names the sender of a message, so it
    // is not copied.
    Message ringing = responseTo(*invite, 180);
    EXPECT_EQ(ringing.reasonPhrase(), "Ringing");
    EXPECT_EQ(ringing.headers("Via").size(), 2u);
    EXPECT_EQ(ringing.callId(), "c1@a.invalid");
    EXPECT_EQ(ringing.cseq()->number, 2u);
    EXPECT_FALSE(ringing.hasHeader("Contact"));
    // parseMessage() insists on headers such as Via, Call-ID and a single From, so parsing the
    // answer also shows that none of these was left out.
    EXPECT_TRUE(parseMessage(ringing.serialize()));
}

TEST(Message, TypedValuesOfASubscriptionNotify) {
    auto parsed = parseMessage(
        "NOTIFY sip:alice@df7jal23ls0d.invalid;transport=ws SIP/2.0\r\n"
        "Via: SIP/2.0/WSS 192.0.2.1:8089;branch=z9hG4bK0a7b\r\n"
        "Record-Route: <sip:p1.example.com;lr>, <sip:p2.example.com;lr>\r\n"
        "Record-Route: <sip:p3.example.com;lr>\r\n"
        "From: <sip:2002@example.com>;tag=as6b\r\nTo: <sip:alice@example.com>;tag=n2c4\r\n"
        "Call-ID: sub7f3k\r\nCSeq: 104 NOTIFY\r\n"
        "Contact: <sip:2002@192.0.2.1:8089;transport=ws>\r\n"
        "Event: dialog;id=7\r\nSubscription-State: active;expires=3599\r\n"
        "Supported: replaces, timer\r\nRequire: timer\r\n"
        "Expires: Thu, 01 Dec 1994 16:00:00 GMT\r\n"
        "Content-Type: application/dialog-info+xml\r\nContent-Length: 5\r\n\r\n<x/>\n");
    ASSERT_TRUE(parsed) << parsed.error().reason;
    const Message& m = *parsed;
    // header() returns the first line of that name alone, hence two routes here. headerValues()
    // goes through both lines and finds three, so a whole route set has to be read with it.
    auto routes = parseNameAddrList(*m.header("Record-Route"));
    ASSERT_TRUE(routes);
    EXPECT_EQ(routes->size(), 2u);
    EXPECT_EQ(m.headerValues("Record-Route").size(), 3u);
    EXPECT_EQ(parseEvent(*m.header("Event"))->id(), "7");
    EXPECT_EQ(parseSubscriptionState(*m.header("Subscription-State"))->expires(), 3599u);
    // "k" is the compact name of Supported, which this message writes in full.
    EXPECT_EQ(*parseTokenList(*m.header("k")), (std::vector<std::string>{"replaces", "timer"}));
    // An Expires in the old date form is not a reason to drop the request: it reads as absent.
    EXPECT_EQ(m.expires(), std::nullopt);
    EXPECT_EQ(m.contacts()->contacts.at(0).uri.port, 8089);
    EXPECT_EQ(m.body(), "<x/>\n");
}

// bytes is a std::string because many cases are built at run time by request(), while the views
// point to literals. The name becomes part of the test's name, where Google Test allows letters,
// digits and underscores. reasonPart needs to be just a piece of the error's reason.
struct BadCase {
    std::string_view name;
    std::string bytes;
    std::string_view reasonPart;
};

// Puts a start line in front of a fixed set of valid headers, so that a case fails for the one
// thing it changes. Each line in extraHeaders must bring its own CRLF, as the empty line before
// the body follows directly. The CSeq method is fixed to OPTIONS, so another method in the start
// line causes a mismatch, and there is no Content-Length unless a case adds one.
std::string request(std::string_view startLine, std::string_view extraHeaders,
                    std::string_view body = {}) {
    return std::string(startLine) + "\r\nVia: SIP/2.0/WSS a.invalid;branch=z9hG4bK1\r\n" +
           "From: <sip:alice@example.com>;tag=1\r\nTo: <sip:bob@example.com>\r\n" +
           "Call-ID: c1@a.invalid\r\nCSeq: 2 OPTIONS\r\n" + std::string(extraHeaders) + "\r\n" +
           std::string(body);
}

class MessageRefuses : public ::testing::TestWithParam<BadCase> {};

TEST_P(MessageRefuses, WithAReason) {
    auto parsed = parseMessage(GetParam().bytes);
    ASSERT_FALSE(parsed);
    // Looking for a part of the reason proves that the input was refused for the expected fault
    // and not for some other one.
    EXPECT_NE(parsed.error().reason.find(GetParam().reasonPart), std::string::npos)
        << parsed.error().reason;
}

// Some entries also depend on the order of the checks. StatusCodeTooSmall lacks From, To, Call-ID
// and CSeq as well, yet the status code must be the fault reported. ContentLengthTooLarge
// announces 10 bytes but brings the 5 of "short". TwoFrom adds a second From to the one request()
// writes, and CSeqMethodMismatch sends MESSAGE with a CSeq for OPTIONS.
INSTANTIATE_TEST_SUITE_P(
    Table, MessageRefuses,
    ::testing::Values(
        BadCase{"Empty", "", "empty"}, BadCase{"OnlyLineBreaks", "\r\n\r\n", "empty"},
        BadCase{"NoVersion", request("OPTIONS sip:bob@example.com", ""), "request line"},
        BadCase{"LowerVersion", request("OPTIONS sip:bob@example.com SIP/1.0", ""), "version"},
        BadCase{"HeaderWithoutColon", request("OPTIONS sip:b@example.com SIP/2.0", "Bogus\r\n"),
                "':'"},
        BadCase{"SpaceInHeaderName", request("OPTIONS sip:b@example.com SIP/2.0", "X Y: 1\r\n"),
                "header name"},
        BadCase{"ContinuationFirst", "OPTIONS sip:b@example.com SIP/2.0\r\n  folded\r\n\r\n",
                "continuation"},
        BadCase{"MissingCallId",
                "OPTIONS sip:b@example.com SIP/2.0\r\nVia: SIP/2.0/WSS a.invalid\r\n"
                "From: <sip:a@example.com>;tag=1\r\nTo: <sip:b@example.com>\r\n"
                "CSeq: 1 OPTIONS\r\n\r\n",
                "Call-ID"},
        BadCase{"MissingVia",
                "SIP/2.0 200 OK\r\nFrom: <sip:a@example.com>;tag=1\r\nTo: <sip:b@example.com>\r\n"
                "Call-ID: x@y\r\nCSeq: 1 OPTIONS\r\n\r\n",
                "Via"},
        BadCase{"TwoFrom",
                request("OPTIONS sip:b@example.com SIP/2.0", "From: <sip:c@example.com>\r\n"),
                "From"},
        BadCase{"MalformedContentType",
                request("OPTIONS sip:b@example.com SIP/2.0", "Content-Type: sdp\r\n"),
                "Content-Type"},
        BadCase{"MalformedContact",
                request("OPTIONS sip:b@example.com SIP/2.0", "Contact: <sip:a@b\r\n"), "Contact"},
        BadCase{"ContentLengthNotNumber",
                request("OPTIONS sip:b@example.com SIP/2.0", "Content-Length: ten\r\n"),
                "Content-Length"},
        BadCase{"ContentLengthTooLarge",
                request("OPTIONS sip:b@example.com SIP/2.0", "Content-Length: 10\r\n", "short"),
                "Content-Length"},
        BadCase{"CSeqMethodMismatch", request("MESSAGE sip:b@example.com SIP/2.0", ""),
                "CSeq method"},
        BadCase{"StatusCodeTooSmall", "SIP/2.0 099 Odd\r\nVia: SIP/2.0/WSS a.invalid\r\n\r\n",
                "status code"},
        BadCase{"BareCrInHeader", request("OPTIONS sip:b@example.com SIP/2.0", "X-A: 1\r2\r\n"),
                "CR"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(Message, TolerancesOfRealPeers) {
    // Bare LF line ends, keep-alive CRLFs before the start line, a body longer than
    // Content-Length (cut to it), no Content-Length (the rest is the body), a status line
    // without the space before an empty reason, and no empty line at the end.
    const std::string lf = "\r\n\r\nSIP/2.0 200 OK\nVia: SIP/2.0/WSS a.invalid;branch=z9hG4bK1\n"
                           "From: <sip:a@example.com>;tag=1\nTo: <sip:b@example.com>;tag=2\n"
                           "Call-ID: x@y\nCSeq: 1 OPTIONS\nContent-Length: 4\n\nbodyEXTRA";
    // The two leading CRLFs are skipped, and of "bodyEXTRA" the first 4 bytes are kept. A length
    // smaller than the rest is thus harmless, while one larger than the rest is an error.
    auto a = parseMessage(lf);
    ASSERT_TRUE(a) << a.error().reason;
    EXPECT_EQ(a->body(), "body");

    // request() writes no Content-Length here, so the body runs to the end of the text.
    auto c = parseMessage(request("OPTIONS sip:b@example.com SIP/2.0", "", "hello"));
    ASSERT_TRUE(c) << c.error().reason;
    EXPECT_EQ(c->body(), "hello");

    // The text stops right after the CSeq value, without a line end or an empty line, and the
    // status line ends directly after 100.
    auto d = parseMessage("SIP/2.0 100\r\nVia: SIP/2.0/WSS a.invalid\r\nFrom: <sip:a@b.com>\r\n"
                          "To: <sip:b@b.com>\r\nCall-ID: 1\r\nCSeq: 1 INVITE");
    ASSERT_TRUE(d) << d.error().reason;
    EXPECT_EQ(d->statusCode(), 100);
    EXPECT_EQ(d->reasonPhrase(), "");
}

TEST(Message, BadRequestForAnswersRequestsItCanRoute) {
    // 9999 is announced but 5 bytes follow. The headers are still readable, which is what makes an
    // answer possible.
    const std::string broken =
        request("OPTIONS sip:bob@example.com SIP/2.0", "Content-Length: 9999\r\n", "v=0\r\n");
    auto parsed = parseMessage(broken);
    ASSERT_FALSE(parsed);
    // The error's reason becomes the reason phrase, so the sender learns what was wrong with the
    // request.
    auto reply = badRequestFor(broken, parsed.error());
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->statusCode(), 400);
    EXPECT_EQ(reply->reasonPhrase(), "Content-Length larger than the body");
    EXPECT_EQ(reply->callId(), "c1@a.invalid");
    EXPECT_TRUE(parseMessage(reply->serialize())) << reply->serialize();

    const std::string newer = request("OPTIONS sip:bob@example.com SIP/3.0", "");
    auto versionError = parseMessage(newer);
    ASSERT_FALSE(versionError);
    // The status comes from the error: a version that is not supported gives 505 where the broken
    // length above gave 400.
    EXPECT_EQ(badRequestFor(newer, versionError.error())->statusCode(), 505);

    // Responses and ACKs are never answered; neither is a request without a Call-ID.
    Error error{"x"};
    // SIP has no answer to a response or to an ACK, so replying could only confuse the peer.
    // Without a Call-ID the sender could not match the answer to its request.
    EXPECT_FALSE(badRequestFor("SIP/2.0 200 OK\r\nCSeq: x\r\n\r\n", error));
    EXPECT_FALSE(badRequestFor(request("ACK sip:b@example.com SIP/2.0", "X: \"\r\n"), error));
    EXPECT_FALSE(badRequestFor("INVITE sip:b@example.com SIP/2.0\r\nVia: SIP/2.0/UDP h\r\n"
                               "From: <sip:a@b.com>\r\nTo: <sip:b@b.com>\r\nCSeq: 1 INVITE\r\n\r\n",
                               error));
}

} // namespace
} // namespace zadi::sip
