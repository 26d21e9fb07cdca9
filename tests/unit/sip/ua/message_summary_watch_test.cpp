/*
 * Checks how the user agent follows the mailbox of its own account: it subscribes once registered,
 * turns readable NOTIFY bodies into entries of summaries and decides when to subscribe again. The
 * tests play the server by answering the newest sent message and moving the manual clock. Order
 * matters here: a SUBSCRIBE has to be picked up before a NOTIFY is delivered, because the answer
 * to that NOTIFY becomes the newest message.
 */
#include "ua_fixture.h"

using namespace zadi::sip;
using namespace zadi::sip::test;

namespace {

// The counts read new/old with the urgent ones in brackets, so 2/5 (1/0) becomes MessageCounts{2,
// 5, 1, 0}.
const std::string kWaiting = "Messages-Waiting: yes\r\nMessage-Account: sip:*97@pbx.test\r\n"
                             "Voice-Message: 2/5 (1/0)\r\n";
const std::string kSummaryType = "application/simple-message-summary";

class MessageSummaryWatch : public UaFixture {
protected:
    // The setting has to be in place before the start. The 200 to the REGISTER makes the user
    // agent send its SUBSCRIBE, which is therefore the newest message when this returns.
    void registerWatching() {
        UserAgentSettings settings = accountSettings();
        settings.watchMessageSummary = true;
        startConnected(settings);
        transport->deliver(registerOk(transport->sentMessage()));
        ASSERT_EQ(ua->registrationState(), RegistrationState::Registered);
    }
    // The last SUBSCRIBE for message-summary, checked to be one.
    Message lastSummarySubscribe() {
        Message sub = transport->sentMessage();
        EXPECT_EQ(sub.method(), "SUBSCRIBE");
        EXPECT_EQ(sub.header("Event"), "message-summary");
        return sub;
    }
    // An out-of-dialog NOTIFY as servers send the mailbox state without a subscription.
    Message unsolicited(const std::string& body) {
        // To carries no tag, as there is no dialog. The counter is raised once per call, in Via,
        // and reused in Call-ID, so successive NOTIFYs are new transactions and not
        // retransmissions.
        Message n = Message::request("NOTIFY", "sip:201@pbx.test");
        n.addHeader("Via",
                    "SIP/2.0/WSS 127.0.0.1:8443;branch=z9hG4bKmwi" + std::to_string(++branch));
        n.addHeader("Max-Forwards", "70");
        n.addHeader("To", "<sip:201@pbx.test>");
        n.addHeader("From", "<sip:voicemail@pbx.test>;tag=vm1");
        n.addHeader("Call-ID", "mwi-" + std::to_string(branch));
        n.addHeader("CSeq", "1 NOTIFY");
        n.addHeader("Event", "message-summary");
        n.setBody(body, kSummaryType);
        return n;
    }
};

TEST_F(MessageSummaryWatch, SubscribesToItsOwnAddressAndReportsTheCounts) {
    registerWatching();
    const Message sub = lastSummarySubscribe();
    EXPECT_EQ(sub.requestUri(), "sip:201@pbx.test");
    EXPECT_EQ(sub.to()->uri.toString(), "sip:201@pbx.test");
    transport->deliver(subscribeOk(sub, "900"));
    transport->deliver(notify(sub, "active;expires=900", kWaiting, 1, kSummaryType));
    EXPECT_EQ(transport->sentMessage().statusCode(), 200);
    ASSERT_EQ(summaries.size(), 1u);
    EXPECT_TRUE(summaries[0].waiting);
    EXPECT_EQ(summaries[0].account, "sip:*97@pbx.test");
    EXPECT_EQ(summaries[0].voice, (MessageCounts{2, 5, 1, 0}));
    EXPECT_TRUE(notifies.empty()) << "mailbox NOTIFYs are not handed to other subscribers";

    // A hostile body is answered and ignored; the last good state stands.
    transport->deliver(notify(sub, "active;expires=900", std::string(8000, 'A'), 2, kSummaryType));
    // Inside a subscription an unreadable body still gets 200; an unsolicited one gets 400, as a
    // later test shows.
    EXPECT_EQ(transport->sentMessage().statusCode(), 200);
    EXPECT_EQ(summaries.size(), 1u);

    // Removing the bindings also ends the subscription.
    ua->unregister();
    bool unsubscribed = false;
    // Everything sent is searched, since the place of this SUBSCRIBE among the messages is not
    // fixed. The Call-ID ties it to the subscription, and Expires 0 tells it from the first
    // SUBSCRIBE.
    for (std::size_t i = 0; i < sentCount(); ++i) {
        const Message m = transport->sentMessage(i);
        unsubscribed |=
            m.method() == "SUBSCRIBE" && m.callId() == sub.callId() && m.header("Expires") == "0";
    }
    EXPECT_TRUE(unsubscribed);
}

TEST_F(MessageSummaryWatch, RefusalWaitsForTheNextConnectionAndEndingsAreRetriedSlowly) {
    registerWatching();
    transport->deliver(reply(lastSummarySubscribe(), 489));
    const std::size_t afterRefusal = subscribesSent();
    clock.advance(10min);
    EXPECT_EQ(subscribesSent(), afterRefusal) << "a refused package is not asked for again";

    transport->drop();
    clock.advance(1min); // the reconnection wait
    transport->accept();
    transport->deliver(registerOk(transport->sentMessage()));
    ASSERT_EQ(subscribesSent(), afterRefusal + 1) << "a new connection tries again";

    // A server that ends the subscription each time is answered at the retry pace, no faster.
    Message sub = lastSummarySubscribe();
    transport->deliver(subscribeOk(sub, "900"));
    transport->deliver(notify(sub, "terminated;reason=timeout", "", 1, kSummaryType));
    // 29 s without a SUBSCRIBE and one more second with it pin the retry wait at 30 s.
    clock.advance(29s);
    EXPECT_EQ(subscribesSent(), afterRefusal + 1);
    clock.advance(1s);
    EXPECT_EQ(subscribesSent(), afterRefusal + 2);

    // "noresource": the server has no mailbox for us.
    sub = lastSummarySubscribe();
    transport->deliver(subscribeOk(sub, "900"));
    transport->deliver(notify(sub, "terminated;reason=noresource", "", 1, kSummaryType));
    // Ten minutes would hold twenty of the 30 s retry waits, so this ending is not treated like
    // the timeout above.
    clock.advance(10min);
    EXPECT_EQ(subscribesSent(), afterRefusal + 2);
}

TEST_F(MessageSummaryWatch, UnsolicitedNotifiesAreTakenWhenReadable) {
    registerWatching();
    transport->deliver(unsolicited(kWaiting));
    EXPECT_EQ(transport->sentMessage().statusCode(), 200);
    ASSERT_EQ(summaries.size(), 1u);
    EXPECT_EQ(summaries[0].voice->newMessages, 2u);

    // An unknown yes/no value, a body of nothing but line ends, and a count that does not fit in
    // 32 bits. Each must be refused whole, without a partly filled summary.
    for (const std::string& hostile :
         {std::string("Messages-Waiting: maybe\r\n"), std::string(5000, '\n'),
          std::string("Messages-Waiting: yes\r\nVoice-Message: 99999999999/1\r\n")}) {
        transport->deliver(unsolicited(hostile));
        EXPECT_EQ(transport->sentMessage().statusCode(), 400);
    }
    EXPECT_EQ(summaries.size(), 1u);
}

TEST_F(MessageSummaryWatch, NothingIsWatchedUnlessAsked) {
    startRegistered();
    EXPECT_EQ(subscribesSent(), 0u);
    transport->deliver(unsolicited(kWaiting));
    // With watching off, the same NOTIFY that was taken above belongs to no subscription and gets
    // 481.
    EXPECT_EQ(transport->sentMessage().statusCode(), 481);
    EXPECT_TRUE(summaries.empty());
}

} // namespace
