/*
 * Covers call transfer from each side: sending a REFER and following its NOTIFYs, receiving one
 * and perhaps dialling its target, and taking over a call through a Replaces header. Tests start
 * from an established or ringing call, deliver requests within its dialog and check the status
 * sent back, the calls created and which dialogs get a BYE or CANCEL. Two dialogs are often alive
 * at once, so it matters which Call-ID a message belongs to. Each request delivered in one dialog
 * needs a higher CSeq than the last, except the ACK, which repeats its INVITE's number.
 */
#include "call_fixture.h"

#include "printing/case_name.h"

#include "sip/call/replaces.h"

using namespace zadi::sip;
using namespace zadi::sip::test;

namespace {

using TransferTest = CallFixture;

// Builds header lines, each closed by CRLF, to be placed in a NOTIFY. The state "active" means
// that more reports follow, "terminated" that this is the last one.
std::string notifyOf(int status, const std::string& state) {
    return "Event: refer\r\nSubscription-State: " + state + "\r\n" + std::string("X-Status: ") +
           std::to_string(status) + "\r\n";
}

// A NOTIFY about a transfer carries a SIP status line as its body. The reason text is deliberately
// meaningless, so a test passes on the number alone: 486 gives "SIP/2.0 486 Whatever".
std::string sipfrag(int status) {
    return "SIP/2.0 " + std::to_string(status) + " Whatever\r\n";
}

TEST_F(TransferTest, BlindReferEndsTheCallWhenTheTransferSucceeds) {
    Call* call = confirmedOutgoing();
    std::vector<std::pair<int, bool>> progress;
    QObject::connect(call, &Call::transferProgress,
                     [&](int status, bool final) { progress.emplace_back(status, final); });
    // The target is written between angle brackets in Refer-To, so a ">" inside it would end the
    // address early. Such a target is refused before anything is sent.
    EXPECT_FALSE(call->refer(QStringLiteral("sip:203@pbx.test>")));
    ASSERT_TRUE(call->refer(QStringLiteral("sip:203@pbx.test")));
    const Message refer = lastSent("REFER");
    EXPECT_EQ(refer.header("Refer-To"), "<sip:203@pbx.test>");
    EXPECT_EQ(refer.header("Referred-By"), "<sip:201@pbx.test>");
    EXPECT_EQ(refer.to()->tag(), "far9");
    // The 202 means merely that the far end will try. The outcome comes in the NOTIFYs below, and
    // until then the call stays up.
    transport->deliver(farAnswer(refer, 202));

    transport->deliver(inDialog(call, "NOTIFY", 40, notifyOf(100, "active"), sipfrag(100),
                                "message/sipfrag;version=2.0"));
    EXPECT_EQ(lastSent("NOTIFY", true).statusCode(), 200);
    EXPECT_TRUE(call->isEstablished());
    transport->deliver(inDialog(call, "NOTIFY", 41, notifyOf(200, "terminated"), sipfrag(200),
                                "message/sipfrag;version=2.0"));
    // The flag is false for the 100 and true for the closing 200. After that success our side
    // sends the BYE, since the far end now talks to the target.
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
    // The subscription ends with a 486, so the transfer is over but the call is kept, and the user
    // can go on talking.
    transport->deliver(inDialog(call, "NOTIFY", 40, notifyOf(486, "terminated"), sipfrag(486),
                                "message/sipfrag;version=2.0"));
    EXPECT_EQ(last, 486);
    EXPECT_TRUE(call->isEstablished());
    // A refused REFER too, and a new attempt is possible afterwards.
    ASSERT_TRUE(call->refer(QStringLiteral("sip:204@pbx.test")));
    // The refusal comes as the direct response to the REFER, with no NOTIFY to wait for. It still
    // has to clear the pending transfer, or the next refer() would return false.
    transport->deliver(farAnswer(lastSent("REFER"), 403));
    EXPECT_EQ(last, 403);
    EXPECT_TRUE(call->refer(QStringLiteral("sip:205@pbx.test")));
}

TEST_F(TransferTest, AttendedReferCarriesTheExactReplacesOfTheConsultationDialog) {
    Call* call = confirmedOutgoing();
    // The tags hold a semicolon and a space on purpose. Within the URI "to;1" becomes to%3B1 and
    // "from 1" becomes from%201, while the separators turn into %3B and %3D, so the receiver can
    // tell them apart only after decoding the whole value once.
    ASSERT_TRUE(call->refer(QStringLiteral("sip:203@pbx.test"),
                            ReplacesInfo{"a84b4c76e66710@pc33.test", "to;1", "from 1"}));
    EXPECT_EQ(lastSent("REFER").header("Refer-To"),
              "<sip:203@pbx.test?Replaces=a84b4c76e66710%40pc33.test%3Bto-tag%3Dto%3B1"
              "%3Bfrom-tag%3Dfrom%201>");
}

// One text and its expected escaped form; the text also names the test case.
struct EncodeCase {
    const char* text;
    const char* encoded;
};

class UriComponentEncoding : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(UriComponentEncoding, MatchesTheUriComponentRules) {
    EXPECT_EQ(encodeUriComponent(GetParam().text), GetParam().encoded);
}

// The first case holds the characters that stay as they are. The last one shows that escaping
// works on bytes: the two UTF-8 bytes of one accented letter give %C3%A9, and a percent sign
// itself becomes %25.
INSTANTIATE_TEST_SUITE_P(Texts, UriComponentEncoding,
                         ::testing::Values(EncodeCase{"abcXYZ019-_.!~*'()", "abcXYZ019-_.!~*'()"},
                                           EncodeCase{"a@b;c=d", "a%40b%3Bc%3Dd"},
                                           EncodeCase{"x/y?z&w+v:u", "x%2Fy%3Fz%26w%2Bv%3Au"},
                                           EncodeCase{"sp ace%\xc3\xa9", "sp%20ace%25%C3%A9"}),
                         zadi::test::NamedBy<&EncodeCase::text>{});

TEST_F(TransferTest, IncomingReferIsDeclinedUnlessTheApplicationAcceptsIt) {
    Call* call = confirmedOutgoing();
    // No handler accepts the REFER here, so it is declined with 603. The event is still reported,
    // with the requested target as its cause, and the one INVITE counted below is that of the
    // original call.
    transport->deliver(inDialog(call, "REFER", 50, "Refer-To: <sip:209@pbx.test>\r\n"));
    EXPECT_EQ(lastSent("REFER", true).statusCode(), 603);
    EXPECT_EQ(events.back().state, CallState::Refer);
    EXPECT_EQ(events.back().cause, "sip:209@pbx.test");
    EXPECT_EQ(countSent("INVITE"), 1u) << "never dial on a stranger's REFER";
    EXPECT_EQ(countSent("NOTIFY"), 0u);
}

// Every REFER of the far end is accepted, as the application does when it follows transfers.
struct FollowReferTest : CallFixture {
    void SetUp() override {
        // The base class prepares the fixture before the handler is put in place. acceptRefer() is
        // called from within the event, and that is what turns the default 603 into a 202.
        CallFixture::SetUp();
        onEvent = [](Call* c, const CallEvent& e) {
            if (e.state == CallState::Refer)
                c->acceptRefer();
        };
    }
    // The last request of `method` sent in the dialog of Call-ID `callId`.
    Message lastIn(const QString& callId, std::string_view method) const {
        // Searching from the newest message backwards makes the first match the last one sent. The
        // Call-ID is compared because the original call and the call to the target both send
        // INVITEs, which a search by method alone would mix up.
        for (auto it = transport->sent.rbegin(); it != transport->sent.rend(); ++it) {
            auto m = parseMessage(*it);
            if (m && m->isRequest() && m->method() == method && m->callId() == callId.toStdString())
                return *m;
        }
        // Records a failure and returns an empty message, so the test runs on and its later checks
        // may fail as well.
        ADD_FAILURE() << "no " << method << " in " << callId.toStdString();
        return {};
    }
};

TEST_F(FollowReferTest, FollowsAnAcceptedReferAndTellsTheFarEndHowItGoes) {
    Call* call = confirmedOutgoing();
    // Decoded, the Replaces part reads abc@h;to-tag=t1;from-tag=f1 and is passed on to the target.
    // The Route part is left out, since it would let the far end steer our INVITE, and the method
    // parameter does not appear in the request URI.
    transport->deliver(inDialog(
        call, "REFER", 50,
        "Refer-To: <sip:209@pbx.test;method=INVITE?Replaces=abc%40h%3Bto-tag%3Dt1%3Bfrom-tag%3Df1"
        "&Route=%3Csip%3Aevil.test%3Blr%3E>\r\n"
        "Referred-By: \"Ana\" <sip:203@pbx.test>\r\n"));
    EXPECT_EQ(lastSent("REFER", true).statusCode(), 202);
    EXPECT_EQ(lastSent("NOTIFY").body(), "SIP/2.0 100 Trying\r\n");
    EXPECT_EQ(directionOf(lastIn(call->sipCallId(), "INVITE")), "sendonly")
        << "the far end is held while we call the target";

    ASSERT_EQ(calls.size(), 2u);
    // The first entry is the original call; the second was created by following the REFER and
    // keeps a link back to it.
    Call* target = calls.at(1);
    EXPECT_EQ(target->transferredFrom(), call);
    EXPECT_EQ(target->referredBy(), "sip:203@pbx.test");
    const Message invite = lastIn(target->sipCallId(), "INVITE");
    EXPECT_EQ(invite.requestUri(), "sip:209@pbx.test");
    EXPECT_EQ(invite.header("Replaces"), "abc@h;to-tag=t1;from-tag=f1");
    EXPECT_EQ(invite.header("Referred-By"), "\"Ana\" <sip:203@pbx.test>");
    EXPECT_EQ(invite.serialize().find("evil"), std::string::npos)
        << "headers the Refer-To embeds are not ours to send";

    // From here on, responses to the new INVITE are passed on as NOTIFYs in the old dialog: 180
    // keeps the subscription active, 200 terminates it and lets the original call end.
    transport->deliver(farAnswer(invite, 180));
    Message notify = lastIn(call->sipCallId(), "NOTIFY");
    EXPECT_EQ(notify.body(), "SIP/2.0 180 Ringing\r\n");
    EXPECT_TRUE(notify.header("Subscription-State")->starts_with("active"));
    transport->deliver(farAnswer(invite, 200, farSdp()));
    notify = lastIn(call->sipCallId(), "NOTIFY");
    EXPECT_EQ(notify.body(), "SIP/2.0 200 OK\r\n");
    EXPECT_TRUE(notify.header("Subscription-State")->starts_with("terminated"));
    EXPECT_TRUE(target->isEstablished());
    EXPECT_TRUE(call->isEnded());
    EXPECT_EQ(lastIn(call->sipCallId(), "BYE").method(), "BYE");
}

TEST_F(FollowReferTest, ATargetThatFailsIsReportedAndTheCallResumed) {
    Call* call = confirmedOutgoing();
    transport->deliver(inDialog(call, "REFER", 50, "Refer-To: <sip:209@pbx.test>\r\n"));
    // Answers the re-INVITE that put the far end on hold. The resume checked further down needs an
    // INVITE of its own, which cannot start while this one is open.
    transport->deliver(farAnswer(lastIn(call->sipCallId(), "INVITE"), 200, farSdp("recvonly", 2)));
    ASSERT_TRUE(call->isOnHoldLocally());
    ASSERT_EQ(calls.size(), 2u);
    transport->deliver(farAnswer(lastIn(calls.at(1)->sipCallId(), "INVITE"), 486));

    const Message notify = lastIn(call->sipCallId(), "NOTIFY");
    EXPECT_EQ(notify.body(), "SIP/2.0 486 Busy Here\r\n");
    EXPECT_TRUE(notify.header("Subscription-State")->starts_with("terminated"));
    EXPECT_TRUE(call->isEstablished());
    // The newest INVITE in the original dialog is now the one that resumes the call, no longer the
    // hold.
    EXPECT_EQ(directionOf(lastIn(call->sipCallId(), "INVITE")), "sendrecv");
    // The transfer is over: the far end may ask for another one.
    transport->deliver(inDialog(call, "REFER", 51, "Refer-To: <sip:210@pbx.test>\r\n"));
    EXPECT_EQ(lastSent("REFER", true).statusCode(), 202);
}

TEST_F(FollowReferTest, RefersThatCannotBeFollowedAreRefusedWithoutDialling) {
    // A header that is missing, doubled or malformed gives 400. One that can be read but names
    // something we do not dial, such as another scheme or method, gives 603. The last case lacks
    // the from-tag.
    struct Case {
        const char* what;
        std::string headers;
        int status;
    };
    const std::vector<Case> cases = {
        {"no Refer-To", "", 400},
        {"two Refer-To", "Refer-To: <sip:209@pbx.test>\r\nRefer-To: <sip:210@pbx.test>\r\n", 400},
        {"unreadable", "Refer-To: <sip:209@pbx.test\r\n", 400},
        {"not SIP", "Refer-To: <tel:+5511999999999>\r\n", 603},
        {"web address", "Refer-To: <https://pbx.test/x>\r\n", 603},
        {"another method", "Refer-To: <sip:209@pbx.test;method=BYE>\r\n", 603},
        {"bad Replaces", "Refer-To: <sip:209@pbx.test?Replaces=abc%3Bto-tag%3Dt1>\r\n", 400},
    };
    Call* call = confirmedOutgoing();
    int cseq = 50;
    for (const auto& c : cases) {
        // The CSeq rises before each use, so the seven cases run from 51 to 57 and none looks like
        // a repeat of an earlier one.
        transport->deliver(inDialog(call, "REFER", ++cseq, c.headers));
        EXPECT_EQ(lastSent("REFER", true).statusCode(), c.status) << c.what;
    }
    // This one INVITE and this one call are the original ones, so none of the refused REFERs led
    // to dialling, and the call survived them all.
    EXPECT_EQ(countSent("INVITE"), 1u);
    EXPECT_EQ(calls.size(), 1u);
    EXPECT_TRUE(call->isEstablished());
}

TEST_F(TransferTest, InviteWithReplacesTakesOverAConfirmedCall) {
    transport->deliver(incomingInvite());
    Call* first = calls.at(0);
    first->answer({});
    transport->deliver(inDialog(first, "ACK", 10));
    ASSERT_TRUE(first->isEstablished());

    // The tags are named from our point of view: to-tag is our own tag in the call and from-tag is
    // the caller's.
    const std::string replaces =
        "Replaces: in-call-1;to-tag=" + first->localTag().toStdString() + ";from-tag=callerTag\r\n";
    std::string invite = incomingInvite(farSdp(), replaces, "in-call-2");
    // "tag=callerTag" is 13 characters long. The first match has to be the one in the From header,
    // since the Replaces value contains the same text; changing it makes the new INVITE come from
    // another party.
    invite.replace(invite.find("tag=callerTag"), 13, "tag=otherTag");
    transport->deliver(invite);
    ASSERT_EQ(calls.size(), 2u);
    Call* second = calls.at(1);
    EXPECT_EQ(second->replacedCall(), first);
    EXPECT_EQ(lastSent("INVITE", true).statusCode(), 200) << "answered without ringing the user";
    EXPECT_EQ(countSent("BYE"), 0u);
    // The old call is kept until the new one is confirmed by its ACK. Ending it with the 200
    // already would lose both calls if that ACK never came.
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

TEST_F(TransferTest, ReplacesTakesOverOnlyWhatItMay) {
    // An incoming call ringing here, and our call to 203 ringing there (early dialog tag far9).
    transport->deliver(incomingInvite());
    // Two ringing calls in opposite directions: this one came in, the next was placed by us.
    // Replaces treats them differently while they ring.
    Call* ringing = calls.at(0);
    Call* placed = ua->call(QStringLiteral("203"), {});
    const Message ours = lastSent("INVITE");
    transport->deliver(farAnswer(ours, 180));
    // Sends an INVITE from another party with the given Replaces value and returns the status of
    // the last response to an INVITE. Every use needs a fresh Call-ID, hence r1 to r6.
    auto replacing = [&](const std::string& value, const std::string& callId) {
        std::string invite = incomingInvite(farSdp(), "Replaces: " + value + "\r\n", callId);
        invite.replace(invite.find("tag=callerTag"), 13, "tag=otherTag");
        transport->deliver(invite);
        return lastSent("INVITE", true).statusCode();
    };
    // Both values are built once so that the cases below differ in one detail at a time: a wrong
    // tag, a missing tag or the early-only flag.
    const std::string ringingTags =
        ";to-tag=" + ringing->localTag().toStdString() + ";from-tag=callerTag";
    const std::string placedDialog =
        std::string(ours.callId()) + ";to-tag=" + placed->localTag().toStdString();

    // The tags are right, yet a call still ringing here cannot be taken over, so the answer is the
    // same 481 as for an unknown dialog. The unknown from-tag gives 481 too, while leaving it out
    // makes the header malformed, 400.
    EXPECT_EQ(replacing("in-call-1" + ringingTags, "r1"), 481) << "not a dialog we placed";
    EXPECT_EQ(replacing(placedDialog + ";from-tag=unknown", "r2"), 481);
    EXPECT_EQ(replacing(placedDialog, "r3"), 400) << "no from-tag";
    EXPECT_EQ(calls.size(), 2u);

    // A call pickup: our ringing call is answered elsewhere, and that phone takes it over.
    EXPECT_EQ(replacing(placedDialog + ";from-tag=far9;early-only", "r4"), 200);
    // The three refusals left the count at 2, so the third call is the pickup, and it points to
    // the call we placed.
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls.at(2)->replacedCall(), placed);
    EXPECT_EQ(replacing(placedDialog + ";from-tag=far9", "r5"), 486) << "already being taken over";
    // As with an answered call, the old one is let go when the ACK arrives. It was still ringing
    // at the far end, so it ends with a CANCEL and not with a BYE.
    transport->deliver(inDialog(calls.at(2), "ACK", 10));
    EXPECT_TRUE(calls.at(2)->isEstablished());
    EXPECT_EQ(countSent("CANCEL"), 1u) << "our own INVITE is cancelled";

    // An answered call is not taken over by an INVITE that wants an early one only.
    ringing->answer({});
    // Once confirmed, this call could be replaced, but early-only forbids taking over an answered
    // one. The dialog is found, so the reply is 486 and not the 481 it gave while ringing, and the
    // call goes on untouched.
    transport->deliver(inDialog(ringing, "ACK", 10));
    ASSERT_TRUE(ringing->isEstablished());
    EXPECT_EQ(replacing("in-call-1" + ringingTags + ";early-only", "r6"), 486);
    EXPECT_TRUE(ringing->isEstablished());
}

} // namespace
