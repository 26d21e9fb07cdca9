/*
 * Drives a user agent through SIP event subscriptions: sending SUBSCRIBE, answering a challenge,
 * receiving NOTIFY, renewing, ending, and losing the connection. The subscription tests register
 * first, subscribe, and then build the server's replies and NOTIFYs from the SUBSCRIBE that was
 * sent, so that both sides share one dialog. Time passes only through the manual clock, which lets
 * renewal be checked to the second. A table at the end checks separately how typed targets become
 * SIP URIs.
 */
#include "ua_fixture.h"

#include "printing/case_name.h"

using namespace zadi::sip;
using namespace zadi::sip::test;

namespace {

using SubscriptionTest = UaFixture;

// Compared byte for byte with the body the agent reports, so it also shows that the XML passes
// through unaltered.
const std::string kPidf = "<presence entity=\"sip:202@pbx.test\"><tuple id=\"a\"><status>"
                          "<basic>open</basic></status></tuple></presence>";

// The spaces around 202 must not reach the request URI. The Contact has to equal the one in the
// first REGISTER, since the server addresses its NOTIFYs to it.
TEST_F(SubscriptionTest, SubscribeCarriesEventExpiresContactAndNoAccept) {
    startRegistered();
    const SubscriptionId id = ua->subscribe(QStringLiteral(" 202 "), QStringLiteral("presence"));
    // Zero is the id returned when no subscription could be started.
    ASSERT_NE(id, 0u);
    const Message sub = transport->sentMessage();
    EXPECT_EQ(sub.method(), "SUBSCRIBE");
    EXPECT_EQ(sub.requestUri(), "sip:202@pbx.test");
    EXPECT_EQ(sub.to()->uri.toString(), "sip:202@pbx.test");
    EXPECT_EQ(sub.header("Event"), "presence");
    EXPECT_EQ(sub.header("Expires"), "900");
    EXPECT_FALSE(sub.hasHeader("Accept"));
    const Message reg = transport->sentMessage(0);
    EXPECT_EQ(sub.contacts()->contacts.at(0).uri.toString(),
              reg.contacts()->contacts.at(0).uri.toString());
}

TEST_F(SubscriptionTest, ChallengedSubscribeIsAnsweredWithProxyCredentials) {
    startRegistered();
    ua->subscribe(QStringLiteral("202"), QStringLiteral("dialog"));
    // Counted after the first SUBSCRIBE, so before + 1 allows exactly one retry, both here and
    // after the second challenge.
    const std::size_t before = sentCount();
    transport->deliver(challenge(transport->sentMessage(), 407));
    ASSERT_EQ(sentCount(), before + 1);
    EXPECT_TRUE(transport->sentMessage().hasHeader("Proxy-Authorization"));
    // This challenge has a new nonce but no stale=true, so it means the credentials themselves
    // were refused and the subscription ends.
    transport->deliver(challenge(transport->sentMessage(), 407));
    ASSERT_EQ(terminated.size(), 1u) << "credentials refused: no loop";
    EXPECT_TRUE(terminated[0].second.startsWith(QStringLiteral("407")));
    EXPECT_EQ(sentCount(), before + 1);
}

// The renewal time follows the granted 600 seconds, not the 900 requested: nothing may be sent at
// 299 seconds, and the SUBSCRIBE must go out at 300.
TEST_F(SubscriptionTest, NotifyBodiesAreAnsweredAndHandedOnThenRenewedAtHalfTheGrantedTime) {
    startRegistered();
    const SubscriptionId id = ua->subscribe(QStringLiteral("202"), QStringLiteral("presence"));
    const Message sub = transport->sentMessage();
    // The server's first NOTIFY may overtake its 200.
    transport->deliver(notify(sub, "active;expires=600", kPidf));
    Message answer = transport->sentMessage();
    EXPECT_EQ(answer.statusCode(), 200);
    EXPECT_EQ(answer.cseq()->method, "NOTIFY");
    transport->deliver(subscribeOk(sub, "600"));
    ASSERT_EQ(notifies.size(), 1u);
    EXPECT_EQ(notifies[0].id, id);
    EXPECT_EQ(notifies[0].event, QStringLiteral("presence"));
    EXPECT_EQ(notifies[0].body.toStdString(), kPidf);
    EXPECT_EQ(notifies[0].contentType, QStringLiteral("application/pidf+xml"));

    // Taken after the 200 to the NOTIFY has gone out, so the renewal is the only message the next
    // checks can count.
    const std::size_t before = sentCount();
    clock.advance(299s);
    EXPECT_EQ(sentCount(), before);
    clock.advance(1s);
    ASSERT_EQ(sentCount(), before + 1);
    const Message renewal = transport->sentMessage();
    EXPECT_EQ(renewal.method(), "SUBSCRIBE");
    EXPECT_EQ(renewal.callId(), sub.callId());
    // The renewal stays in the dialog: same Call-ID, the server's tag in To, and the server's
    // Contact as request URI in place of the address first subscribed to.
    EXPECT_EQ(renewal.to()->tag(), "srvtag1");
    EXPECT_EQ(renewal.requestUri(), "sip:127.0.0.1:8443;transport=ws");
    EXPECT_EQ(renewal.header("Expires"), "900");
    EXPECT_GT(renewal.cseq()->number, sub.cseq()->number);

    // An empty NOTIFY is answered and reported with its empty body.
    transport->deliver(notify(sub, "active;expires=900", "", 2));
    EXPECT_EQ(transport->sentMessage().statusCode(), 200);
    EXPECT_EQ(notifies.size(), 2u);
    EXPECT_TRUE(notifies[1].body.isEmpty());
}

TEST_F(SubscriptionTest, TerminatedNotifyEndsTheSubscription) {
    startRegistered();
    const SubscriptionId id = ua->subscribe(QStringLiteral("202"), QStringLiteral("presence"));
    const Message sub = transport->sentMessage();
    transport->deliver(subscribeOk(sub, "900"));
    transport->deliver(notify(sub, "terminated;reason=noresource", kPidf));
    // The NOTIFY that ends the subscription is still answered with 200; the 481 below is for one
    // that arrives afterwards.
    EXPECT_EQ(transport->sentMessage().statusCode(), 200);
    ASSERT_EQ(terminated.size(), 1u);
    EXPECT_EQ(terminated[0].first, id);
    EXPECT_EQ(notifies.size(), 1u) << "the last body is still handed on";
    // Only SUBSCRIBE requests are counted, so other traffic during the hour cannot disturb the
    // check. An hour is well past both the 900 seconds granted and half of it.
    const std::size_t before = subscribesSent();
    clock.advance(1h);
    EXPECT_EQ(subscribesSent(), before) << "no renewal after the end";
    transport->deliver(notify(sub, "active", kPidf, 2));
    EXPECT_EQ(transport->sentMessage().statusCode(), 481);
}

TEST_F(SubscriptionTest, RefusedSubscriptionEndsAndLostConnectionEndsTheRest) {
    startRegistered();
    const SubscriptionId refused = ua->subscribe(QStringLiteral("999"), QStringLiteral("presence"));
    transport->deliver(reply(transport->sentMessage(), 489));
    ASSERT_EQ(terminated.size(), 1u);
    EXPECT_EQ(terminated[0].first, refused);

    const SubscriptionId live = ua->subscribe(QStringLiteral("202"), QStringLiteral("dialog"));
    transport->deliver(subscribeOk(transport->sentMessage(), "900"));
    // Dropping the connection ends the live subscription only; the refused one must not be
    // reported a second time, hence two entries in total.
    transport->drop();
    ASSERT_EQ(terminated.size(), 2u);
    EXPECT_EQ(terminated[1].first, live);
    // With the connection gone, subscribe refuses at once with id 0.
    EXPECT_EQ(ua->subscribe(QStringLiteral("202"), QStringLiteral("dialog")), 0u);
}

// Unsubscribing is a SUBSCRIBE with Expires 0 inside the same dialog, which is why it must carry
// the server's tag. The end is checked once the server has accepted it, and must be reported a
// single time.
TEST_F(SubscriptionTest, UnsubscribeSendsExpiresZero) {
    startRegistered();
    const SubscriptionId id = ua->subscribe(QStringLiteral("202"), QStringLiteral("presence"));
    transport->deliver(subscribeOk(transport->sentMessage(), "900"));
    ua->unsubscribe(id);
    const Message end = transport->sentMessage();
    EXPECT_EQ(end.header("Expires"), "0");
    EXPECT_EQ(end.to()->tag(), "srvtag1");
    transport->deliver(subscribeOk(end, "0"));
    ASSERT_EQ(terminated.size(), 1u);
}

struct TargetCase {
    // Also names the test case, through NamedBy below.
    const char* typed;
    const char* expected; // nullptr: refused
};

class TargetUri : public ::testing::TestWithParam<TargetCase> {};

TEST_P(TargetUri, TypedTargetBecomesASipUriOrIsRefused) {
    auto uri = targetUri(QString::fromUtf8(GetParam().typed), QStringLiteral("pbx.test"));
    // The streamed *uri is evaluated only when the check fails, that is when a URI is present, so
    // an empty optional is not dereferenced.
    if (GetParam().expected)
        EXPECT_EQ(uri.value_or("<refused>"), GetParam().expected);
    else
        EXPECT_FALSE(uri.has_value()) << *uri;
}

// A bare user gets the domain, while an address with its own host keeps it. Inner spaces, angle
// brackets and other schemes are refused, and so is a line break, which would otherwise start a
// new header in the message.
INSTANTIATE_TEST_SUITE_P(Targets, TargetUri,
                         ::testing::Values(TargetCase{"201", "sip:201@pbx.test"},
                                           TargetCase{"  201 ", "sip:201@pbx.test"},
                                           TargetCase{"bob@other.test", "sip:bob@other.test"},
                                           TargetCase{"sip:carol@pbx.test", "sip:carol@pbx.test"},
                                           TargetCase{"", nullptr}, TargetCase{"20 1", nullptr},
                                           TargetCase{"<sip:201@pbx.test>", nullptr},
                                           TargetCase{"201\r\nX-Evil: 1", nullptr},
                                           TargetCase{"tel:+5511999", nullptr}),
                         zadi::test::NamedBy<&TargetCase::typed>{});

} // namespace
