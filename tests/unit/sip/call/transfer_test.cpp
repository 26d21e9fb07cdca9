#include "call_fixture.h"

#include "printing/case_name.h"

#include "sip/call/replaces.h"

using namespace zadi::sip;
using namespace zadi::sip::test;

namespace {

using TransferTest = CallFixture;

std::string notifyOf(int status, const std::string& state) {
    return "Event: refer\r\nSubscription-State: " + state + "\r\n" + std::string("X-Status: ") +
           std::to_string(status) + "\r\n";
}

std::string sipfrag(int status) {
    return "SIP/2.0 " + std::to_string(status) + " Whatever\r\n";
}

TEST_F(TransferTest, BlindReferEndsTheCallWhenTheTransferSucceeds) {
    Call* call = confirmedOutgoing();
    std::vector<std::pair<int, bool>> progress;
    QObject::connect(call, &Call::transferProgress,
                     [&](int status, bool final) { progress.emplace_back(status, final); });
    EXPECT_FALSE(call->refer(QStringLiteral("sip:203@pbx.test>")));
    ASSERT_TRUE(call->refer(QStringLiteral("sip:203@pbx.test")));
    const Message refer = lastSent("REFER");
    EXPECT_EQ(refer.header("Refer-To"), "<sip:203@pbx.test>");
    EXPECT_EQ(refer.header("Referred-By"), "<sip:201@pbx.test>");
    EXPECT_EQ(refer.to()->tag(), "far9");
    transport->deliver(farAnswer(refer, 202));

    transport->deliver(inDialog(call, "NOTIFY", 40, notifyOf(100, "active"), sipfrag(100),
                                "message/sipfrag;version=2.0"));
    EXPECT_EQ(lastSent("NOTIFY", true).statusCode(), 200);
    EXPECT_TRUE(call->isEstablished());
    transport->deliver(inDialog(call, "NOTIFY", 41, notifyOf(200, "terminated"), sipfrag(200),
                                "message/sipfrag;version=2.0"));
    EXPECT_EQ(progress, (std::vector<std::pair<int, bool>>{{100, false}, {200, true}}));
    EXPECT_EQ(countSent("BYE"), 1u);
    EXPECT_EQ(events.back().state, CallState::Ended);
}

TEST_F(TransferTest, FailedTransferLeavesTheCallAsItWas) {
    Call* call = confirmedOutgoing();
    int last = 0;
    QObject::connect(call, &Call::transferProgress, [&](int status, bool) { last = status; });
    ASSERT_TRUE(call->refer(QStringLiteral("sip:203@pbx.test")));
    transport->deliver(farAnswer(lastSent("REFER"), 202));
    transport->deliver(inDialog(call, "NOTIFY", 40, notifyOf(486, "terminated"), sipfrag(486),
                                "message/sipfrag;version=2.0"));
    EXPECT_EQ(last, 486);
    EXPECT_TRUE(call->isEstablished());
    // A refused REFER too, and a new attempt is possible afterwards.
    ASSERT_TRUE(call->refer(QStringLiteral("sip:204@pbx.test")));
    transport->deliver(farAnswer(lastSent("REFER"), 403));
    EXPECT_EQ(last, 403);
    EXPECT_TRUE(call->refer(QStringLiteral("sip:205@pbx.test")));
}

TEST_F(TransferTest, AttendedReferCarriesTheExactReplacesOfTheConsultationDialog) {
    Call* call = confirmedOutgoing();
    ASSERT_TRUE(call->refer(QStringLiteral("sip:203@pbx.test"),
                            ReplacesInfo{"a84b4c76e66710@pc33.test", "to;1", "from 1"}));
    EXPECT_EQ(lastSent("REFER").header("Refer-To"),
              "<sip:203@pbx.test?Replaces=a84b4c76e66710%40pc33.test%3Bto-tag%3Dto%3B1"
              "%3Bfrom-tag%3Dfrom%201>");
}

struct EncodeCase {
    const char* text;
    const char* encoded;
};

class UriComponentEncoding : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(UriComponentEncoding, MatchesTheUriComponentRules) {
    EXPECT_EQ(encodeUriComponent(GetParam().text), GetParam().encoded);
}

INSTANTIATE_TEST_SUITE_P(Texts, UriComponentEncoding,
                         ::testing::Values(EncodeCase{"abcXYZ019-_.!~*'()", "abcXYZ019-_.!~*'()"},
                                           EncodeCase{"a@b;c=d", "a%40b%3Bc%3Dd"},
                                           EncodeCase{"x/y?z&w+v:u", "x%2Fy%3Fz%26w%2Bv%3Au"},
                                           EncodeCase{"sp ace%\xc3\xa9", "sp%20ace%25%C3%A9"}),
                         zadi::test::NamedBy<&EncodeCase::text>{});

TEST_F(TransferTest, IncomingReferIsDeclinedUnlessTheApplicationAcceptsIt) {
    Call* call = confirmedOutgoing();
    transport->deliver(inDialog(call, "REFER", 50, "Refer-To: <sip:209@pbx.test>\r\n"));
    EXPECT_EQ(lastSent("REFER", true).statusCode(), 603);
    EXPECT_EQ(events.back().state, CallState::Refer);
    EXPECT_EQ(events.back().cause, "sip:209@pbx.test");
    EXPECT_EQ(countSent("INVITE"), 1u) << "never dial on a stranger's REFER";

    onEvent = [](Call* c, const CallEvent& e) {
        if (e.state == CallState::Refer)
            c->acceptRefer();
    };
    transport->deliver(inDialog(call, "REFER", 51, "Refer-To: <sip:209@pbx.test>\r\n"));
    EXPECT_EQ(lastSent("REFER", true).statusCode(), 202);
    const Message trying = lastSent("NOTIFY");
    EXPECT_EQ(trying.header("Event"), "refer");
    EXPECT_EQ(trying.body(), "SIP/2.0 100 Trying\r\n");
    call->reportReferOutcome(200);
    const Message done = lastSent("NOTIFY");
    EXPECT_TRUE(done.header("Subscription-State")->starts_with("terminated"));
    EXPECT_EQ(done.body(), "SIP/2.0 200 OK\r\n");
}

TEST_F(TransferTest, InviteWithReplacesTakesOverAConfirmedCall) {
    transport->deliver(incomingInvite());
    Call* first = calls.at(0);
    first->answer({});
    transport->deliver(inDialog(first, "ACK", 10));
    ASSERT_TRUE(first->isEstablished());

    const std::string replaces =
        "Replaces: in-call-1;to-tag=" + first->localTag().toStdString() + ";from-tag=callerTag\r\n";
    std::string invite = incomingInvite(farSdp(), replaces, "in-call-2");
    invite.replace(invite.find("tag=callerTag"), 13, "tag=otherTag");
    transport->deliver(invite);
    ASSERT_EQ(calls.size(), 2u);
    Call* second = calls.at(1);
    EXPECT_EQ(second->replacedCall(), first);
    EXPECT_EQ(lastSent("INVITE", true).statusCode(), 200) << "answered without ringing the user";
    EXPECT_EQ(countSent("BYE"), 0u);
    transport->deliver(inDialog(second, "ACK", 10));
    EXPECT_TRUE(second->isEstablished());
    EXPECT_EQ(countSent("BYE"), 1u);
    EXPECT_EQ(lastSent("BYE").callId(), "in-call-1");
    EXPECT_TRUE(first->isEnded());

    // Naming no dialog of ours gets 481.
    std::string stranger =
        incomingInvite(farSdp(), "Replaces: nope;to-tag=a;from-tag=b\r\n", "in-call-3");
    transport->deliver(stranger);
    EXPECT_EQ(lastSent("INVITE", true).statusCode(), 481);
    EXPECT_EQ(calls.size(), 2u);
}

} // namespace
