/*
 * Delivers server-side requests and junk to a registered user agent through the fake transport,
 * then reads the answers back from its list of sent messages. A table pairs methods and To tags
 * with the expected status; separate tests cover retransmission, a handler set from outside and
 * unreadable input. Each test registers first and notes how many messages were sent, so that the
 * REGISTER traffic stays out of the comparison. Answers are expected as soon as the delivery
 * returns, with no clock step between.
 */
#include "ua_fixture.h"

#include "printing/case_name.h"

using namespace zadi::sip;
using namespace zadi::sip::test;

namespace {

class IncomingTest : public UaFixture {
protected:
    // The branch also goes into the Call-ID, so a new branch makes a new transaction and a new
    // call, while equal arguments give identical text, which is how a retransmission is played. An
    // empty toTag leaves To without a tag, as in a request outside a dialog.
    static std::string request(const std::string& method, const std::string& branch,
                               const std::string& toTag = {}) {
        return method +
               " sip:abc@xyz.invalid;transport=ws SIP/2.0\r\n"
               "Via: SIP/2.0/WSS 127.0.0.1:8443;branch=z9hG4bK" +
               branch +
               "\r\n"
               "Max-Forwards: 70\r\n"
               "To: <sip:201@pbx.test>" +
               (toTag.empty() ? "" : ";tag=" + toTag) +
               "\r\n"
               "From: <sip:202@pbx.test>;tag=far1\r\n"
               "Call-ID: call-" +
               branch +
               "\r\n"
               "CSeq: 5 " +
               method +
               "\r\n"
               "Content-Length: 0\r\n\r\n";
    }
};

struct AnswerCase {
    const char* method;
    const char* toTag;
    int status;
    // False means that Allow is not looked at, not that it must be absent.
    bool allow;
};

class AnswersTo : public IncomingTest, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(AnswersTo, RequestIsAnsweredWithTheRightStatus) {
    startRegistered();
    const std::size_t before = sentCount();
    transport->deliver(request(GetParam().method, "in1", GetParam().toTag));
    ASSERT_EQ(sentCount(), before + 1);
    const Message answer = transport->sentMessage();
    EXPECT_EQ(answer.statusCode(), GetParam().status);
    EXPECT_EQ(answer.cseq()->method, GetParam().method);
    EXPECT_EQ(answer.callId(), "call-in1");
    // Where the request had no To tag, the user agent has to add its own; BYE and NOTIFY bring
    // theirs along.
    EXPECT_FALSE(answer.to()->tag().empty());
    if (GetParam().allow) {
        const auto allow = answer.headerValues("Allow");
        EXPECT_NE(std::find(allow.begin(), allow.end(), "OPTIONS"), allow.end());
        EXPECT_NE(std::find(allow.begin(), allow.end(), "NOTIFY"), allow.end());
    }
    EXPECT_TRUE(notifies.empty());
}

// 481 is expected where the To tag claims a dialog that does not exist, 405 where the method has
// no handler.
INSTANTIATE_TEST_SUITE_P(Methods, AnswersTo,
                         ::testing::Values(AnswerCase{"OPTIONS", "", 200, true},
                                           AnswerCase{"MESSAGE", "", 200, false},
                                           AnswerCase{"INFO", "", 405, true},
                                           AnswerCase{"PUBLISH", "", 405, true},
                                           AnswerCase{"BYE", "local9", 481, false},
                                           AnswerCase{"NOTIFY", "nosuch", 481, false}),
                         zadi::test::NamedBy<&AnswerCase::method>{});

TEST_F(IncomingTest, RetransmittedRequestGetsTheSameAnswerAgain) {
    startRegistered();
    const std::size_t before = sentCount();
    transport->deliver(request("OPTIONS", "rtx"));
    transport->deliver(request("OPTIONS", "rtx"));
    ASSERT_EQ(sentCount(), before + 2);
    // Compared as whole text: a To tag made afresh for the second answer would break the equality.
    EXPECT_EQ(transport->sent[before], transport->sent[before + 1]);
    transport->deliver(request("ACK", "rtx"));
    EXPECT_EQ(sentCount(), before + 2) << "ACK is never answered";
}

TEST_F(IncomingTest, RegisteredHandlerTakesItsMethodAndJoinsTheAllowList) {
    startRegistered();
    std::vector<std::string> seen;
    ua->setRequestHandler("INFO", [&](const Message& req, const Responder& respond) {
        seen.emplace_back(req.method());
        Message ok = responseTo(req, 200);
        respond(ok);
        respond(ok); // a second answer is ignored
    });
    const std::size_t before = sentCount();
    transport->deliver(request("INFO", "h1"));
    EXPECT_EQ(seen.size(), 1u);
    EXPECT_EQ(sentCount(), before + 1);
    // Without a handler INFO gets 405 in the table above; once it has one, the answer to OPTIONS
    // must list it too.
    transport->deliver(request("OPTIONS", "h2"));
    const Message options = transport->sentMessage();
    const auto allow = options.headerValues("Allow");
    EXPECT_NE(std::find(allow.begin(), allow.end(), "INFO"), allow.end());
}

TEST_F(IncomingTest, MalformedInputIsAnswered400WhereItCanBeAndNeverStallsTheLine) {
    startRegistered();
    std::size_t before = sentCount();
    // A request whose routing headers are readable, with a broken CSeq.
    std::string broken = request("OPTIONS", "bad1");
    // 15 is the length of "CSeq: 5 OPTIONS", so the other headers stay readable and an answer can
    // still be routed.
    broken.replace(broken.find("CSeq: 5 OPTIONS"), 15, "CSeq: five OPTIONS");
    transport->deliver(broken);
    ASSERT_EQ(sentCount(), before + 1);
    // The answer echoes the broken CSeq, so it is checked as text.
    EXPECT_TRUE(transport->sent.back().starts_with("SIP/2.0 400 ")) << transport->sent.back();
    EXPECT_NE(transport->sent.back().find("Call-ID: call-bad1"), std::string::npos);

    before = sentCount();
    // The explicit length 10 keeps the NUL and the two bytes after it, which a plain C string
    // would cut off. The last input starts like a request, but its Via gives no place to send an
    // answer.
    for (const std::string& junk :
         {std::string(), std::string("\r\n\r\n"), std::string("SIP/2.0 200\r\n\r\n"),
          std::string("GARBAGE\0\xff\xfe", 10), std::string(70000, 'A'),
          std::string("INVITE sip:x SIP/2.0\r\nVia: nonsense\r\n\r\n")})
        transport->deliver(junk);
    EXPECT_EQ(sentCount(), before) << "nothing to route an answer to";

    // A stray response is dropped, and the line still works.
    transport->deliver("SIP/2.0 200 OK\r\nVia: SIP/2.0/WSS x.invalid;branch=z9hG4bKnone\r\n"
                       "To: <sip:201@pbx.test>;tag=1\r\nFrom: <sip:201@pbx.test>;tag=2\r\n"
                       "Call-ID: zz\r\nCSeq: 1 REGISTER\r\nContent-Length: 0\r\n\r\n");
    // The stray 200 names REGISTER in its CSeq but matches no open transaction, so the
    // registration must not change.
    EXPECT_EQ(ua->registrationState(), RegistrationState::Registered);
    transport->deliver(request("OPTIONS", "after"));
    EXPECT_EQ(transport->sentMessage().statusCode(), 200);
    for (const auto& line : log->lines)
        EXPECT_FALSE(line.contains(QStringLiteral("secret201")));
}

} // namespace
