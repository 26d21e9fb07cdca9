/*
 * Drives a user agent through the life of a registration: first REGISTER, challenge, refresh,
 * failure, removal, stop and reconnection. The fake transport plays the server and the manual
 * clock plays time, so waits of minutes are checked at once and to the millisecond where it
 * matters. Most steps answer the newest sent message and then look at three records: the messages
 * sent, the registration states with their causes, and the open and close counts of the transport.
 * A reply therefore has to be built before anything else is sent.
 */
#include "ua_fixture.h"

#include "printing/case_name.h"

#include "sip/auth/digest.h"

using namespace zadi::sip;
using namespace zadi::sip::test;

namespace {

class RegistrationTest : public UaFixture {
protected:
    // Seconds from now until the user agent opens its next connection.
    double secondsUntilNextOpen() {
        // Needs a reconnection to be pending, otherwise the loop never ends. The clock moves in
        // steps of 100 ms, so the result can exceed the true wait by up to 0.1 s; the limits of
        // 4.1 and 30.1 in the tests allow for that.
        const int opens = transport->opens;
        const auto started = clock.now();
        while (transport->opens == opens)
            clock.advance(100ms);
        return std::chrono::duration<double>(clock.now() - started).count();
    }
    // `count` connections that the server drops right after accepting them, before answering the
    // REGISTER on them: the waits before each next attempt.
    std::vector<double> acceptedAndDropped(int count) {
        // The transport must be connecting when this is called. Each round ends when the next open
        // has happened, so rounds and whole calls can follow one another.
        std::vector<double> waits;
        for (int i = 0; i < count; ++i) {
            transport->accept();
            transport->drop(QStringLiteral("The remote host closed the connection"));
            waits.push_back(secondsUntilNextOpen());
        }
        return waits;
    }
};

std::string header(const Message& m, std::string_view name) {
    // The marker keeps a missing header apart from an empty one and shows up in the failure text.
    return std::string(m.header(name).value_or("<absent>"));
}

TEST_F(RegistrationTest, FirstRegisterCarriesTheLineIdentity) {
    startConnected();
    ASSERT_EQ(sentCount(), 1u);
    const Message reg = transport->sentMessage();
    EXPECT_EQ(reg.method(), "REGISTER");
    EXPECT_EQ(reg.requestUri(), "sip:pbx.test");
    EXPECT_EQ(header(reg, "Expires"), "600");
    EXPECT_EQ(header(reg, "User-Agent"), "Phone Qt 1.0");
    EXPECT_EQ(reg.to()->uri.toString(), "sip:201@pbx.test");
    EXPECT_EQ(reg.from()->uri.toString(), "sip:201@pbx.test");
    EXPECT_EQ(reg.from()->displayName, "Ana Souza");
    EXPECT_FALSE(reg.from()->tag().empty());

    const Via via = *reg.topVia();
    EXPECT_EQ(via.transport, "WSS");
    // The top-level name "invalid" is reserved and never resolves: a WebSocket client has no
    // address a server could connect to, so answers must come back on the same connection.
    EXPECT_TRUE(via.host.ends_with(".invalid"));
    EXPECT_TRUE(via.branch().starts_with("z9hG4bK"));
    EXPECT_TRUE(via.rportRequested());

    const auto contact = reg.contacts()->contacts.at(0);
    EXPECT_TRUE(contact.uri.host.ends_with(".invalid"));
    EXPECT_FALSE(contact.uri.user.empty());
    // The URI parameter is "ws" even over TLS; the secure form appears only in the Via transport,
    // checked above.
    EXPECT_EQ(contact.uri.params.get("transport"), "ws");
    EXPECT_TRUE(contact.params.get("+sip.instance").value_or("").starts_with("<urn:uuid:"));
}

TEST_F(RegistrationTest, InstanceIdIsStablePerAccountWhileContactIsRandom) {
    startConnected();
    const auto first = transport->sentMessage().contacts()->contacts.at(0);
    // Filled in by the factory during start(). The user agent owns the transport, so the pointer
    // is good only while that user agent keeps it.
    FakeTransport* otherTransport = nullptr;
    UserAgent again(clock, countingRandom(7), [&](const UserAgentSettings&) {
        auto t = std::make_unique<FakeTransport>();
        otherTransport = t.get();
        return t;
    });
    // start() returns a value only when it refuses the settings, so an empty result means success.
    ASSERT_FALSE(again.start(accountSettings()).has_value());
    otherTransport->accept();
    const auto second = otherTransport->sentMessage().contacts()->contacts.at(0);
    // The two user agents draw from different random sources. Equal instance ids show that the id
    // comes from the account, while the Contact user, which differs, comes from the random source.
    EXPECT_EQ(first.params.get("+sip.instance"), second.params.get("+sip.instance"));
    EXPECT_NE(first.uri.user, second.uri.user);

    auto otherAccount = accountSettings();
    otherAccount.sipUri = QStringLiteral("sip:202@pbx.test");
    FakeTransport* thirdTransport = nullptr;
    UserAgent third(clock, countingRandom(5), [&](const UserAgentSettings&) {
        auto t = std::make_unique<FakeTransport>();
        thirdTransport = t.get();
        return t;
    });
    ASSERT_FALSE(third.start(otherAccount).has_value());
    thirdTransport->accept();
    EXPECT_NE(first.params.get("+sip.instance"),
              thirdTransport->sentMessage().contacts()->contacts.at(0).params.get("+sip.instance"));
}

TEST_F(RegistrationTest, ChallengeIsAnsweredOnceThenRegisteredAndRefreshedBeforeExpiry) {
    startConnected();
    const Message first = transport->sentMessage();
    transport->deliver(challenge(first, 401));
    ASSERT_EQ(sentCount(), 2u);
    const Message second = transport->sentMessage();
    // The answer to a challenge is a new transaction in the same registration: next CSeq number,
    // new branch, same Call-ID.
    EXPECT_EQ(second.cseq()->number, first.cseq()->number + 1);
    EXPECT_NE(second.topVia()->branch(), first.topVia()->branch());
    EXPECT_EQ(second.callId(), first.callId());
    const std::string auth = header(second, "Authorization");
    EXPECT_NE(auth.find("username=\"201\""), std::string::npos) << auth;
    EXPECT_NE(auth.find("uri=\"sip:pbx.test\""), std::string::npos) << auth;

    transport->deliver(registerOk(second, 300));
    // One entry in all: the challenge in between must not be reported as a failure.
    EXPECT_EQ(registrations, std::vector{RegistrationState::Registered});

    // Granted 300 s: refreshed after 240 s, not before.
    clock.advance(239s);
    EXPECT_EQ(sentCount(), 2u);
    // The last second makes it 240 s, which leaves 60 s of the granted 300 to get the refresh
    // answered.
    clock.advance(1s);
    ASSERT_EQ(sentCount(), 3u);
    const Message refresh = transport->sentMessage();
    EXPECT_EQ(refresh.method(), "REGISTER");
    EXPECT_EQ(refresh.callId(), first.callId());
    transport->deliver(registerOk(refresh, 300));
    EXPECT_EQ(registrations.size(), 1u) << "a refresh reports nothing new";
}

TEST_F(RegistrationTest, WrongPasswordFailsAfterOneRetryWithoutLooping) {
    startConnected();
    transport->deliver(challenge(transport->sentMessage(), 401));
    // A second challenge without the stale mark means that the credentials themselves were turned
    // down, so sending them again would only repeat the failure.
    transport->deliver(challenge(transport->sentMessage(), 401));
    EXPECT_EQ(sentCount(), 2u);
    ASSERT_EQ(registrations, std::vector{RegistrationState::RegistrationFailed});
    EXPECT_TRUE(causes.back().startsWith(QStringLiteral("401"))) << causes.back().toStdString();
    clock.advance(10min);
    EXPECT_EQ(sentCount(), 2u);
    for (const auto& line : log->lines)
        EXPECT_FALSE(line.contains(QStringLiteral("secret201"))) << line.toStdString();
}

TEST_F(RegistrationTest, StaleNonceIsAnsweredAgain) {
    startConnected();
    transport->deliver(challenge(transport->sentMessage(), 401));
    // The stale mark says that only the nonce was too old, so the same credentials are worth
    // another try: first REGISTER, first answer, second answer make three messages.
    transport->deliver(challenge(transport->sentMessage(), 401, /*stale=*/true));
    ASSERT_EQ(sentCount(), 3u);
    transport->deliver(registerOk(transport->sentMessage()));
    EXPECT_EQ(ua->registrationState(), RegistrationState::Registered);
}

TEST_F(RegistrationTest, IntervalTooBriefIsRetriedWithMinExpires) {
    startConnected();
    Message tooBrief = reply(transport->sentMessage(), 423);
    // 1200 is above the 600 first asked for, which makes a retry useful. The table below has the
    // opposite case, where Min-Expires is 600 and nothing is sent again.
    tooBrief.addHeader("Min-Expires", "1200");
    transport->deliver(tooBrief);
    ASSERT_EQ(sentCount(), 2u);
    EXPECT_EQ(header(transport->sentMessage(), "Expires"), "1200");
    transport->deliver(registerOk(transport->sentMessage(), 1200));
    EXPECT_EQ(ua->registrationState(), RegistrationState::Registered);
}

struct FailureCase {
    int code;
    // Null leaves the header out of the rejection altogether.
    const char* minExpires; // for 423
    const char* causePrefix;
    bool retried; // a passing failure is tried again while the connection stays up
};

class RegistrationFailure : public UaFixture, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(RegistrationFailure, RejectedRegisterReportsFailureWithCause) {
    startConnected();
    Message rejection = reply(transport->sentMessage(), GetParam().code);
    if (GetParam().minExpires)
        rejection.addHeader("Min-Expires", GetParam().minExpires);
    transport->deliver(rejection);
    ASSERT_EQ(registrations, std::vector{RegistrationState::RegistrationFailed});
    EXPECT_TRUE(causes.back().startsWith(QString::fromUtf8(GetParam().causePrefix)))
        << causes.back().toStdString();
    // Even a failure that will be retried must not be retried in the same instant.
    EXPECT_EQ(sentCount(), 1u);
    clock.advance(4s);
    EXPECT_EQ(sentCount(), GetParam().retried ? 2u : 1u);
    clock.advance(10min);
    // 20 messages in 604 s is one every 30 s on average. The retries are left unanswered here, so
    // the count covers repeated failures and not just one.
    EXPECT_LE(sentCount(), GetParam().retried ? 20u : 1u) << "no tight loop";
}

INSTANTIATE_TEST_SUITE_P(Responses, RegistrationFailure,
                         ::testing::Values(FailureCase{403, nullptr, "403 Forbidden", false},
                                           FailureCase{404, nullptr, "404", false},
                                           FailureCase{503, nullptr, "503", true},
                                           // Min-Expires not above what was asked: no retry
                                           FailureCase{423, "600", "423", false},
                                           FailureCase{423, nullptr, "423", false}),
                         [](const auto& row) {
                             // Test names within a suite must be unique, and 423 appears twice;
                             // the suffix tells the two rows apart.
                             return std::to_string(row.param.code) +
                                    (row.param.minExpires ? "_minExpires" : "");
                         });

TEST_F(RegistrationTest, UnansweredRegisterFailsAfter32Seconds) {
    startConnected();
    clock.advance(31s);
    // 32 s is the SIP limit for an unanswered request, 64 times the 500 ms base timer. No response
    // was delivered, so the 408 checked below is made by the user agent itself.
    EXPECT_TRUE(registrations.empty());
    clock.advance(1s);
    ASSERT_EQ(registrations, std::vector{RegistrationState::RegistrationFailed});
    EXPECT_TRUE(causes.back().startsWith(QStringLiteral("408")));
}

TEST_F(RegistrationTest, UnregisterRemovesAllBindingsWhenRegistered) {
    startRegistered();
    const std::size_t before = sentCount();
    ua->unregister();
    ASSERT_EQ(sentCount(), before + 1);
    const Message removal = transport->sentMessage();
    // The star stands for all bindings of the address, and SIP allows it only together with
    // Expires 0.
    EXPECT_EQ(header(removal, "Contact"), "*");
    EXPECT_EQ(header(removal, "Expires"), "0");
    transport->deliver(reply(removal, 200));
    EXPECT_EQ(registrations.back(), RegistrationState::Unregistered);
    clock.advance(1h);
    EXPECT_EQ(sentCount(), before + 1) << "no refresh after unregistering";
}

TEST_F(RegistrationTest, UnregisterWhenNotRegisteredSendsNothing) {
    startConnected();
    // The REGISTER is still unanswered, so there is no binding to remove: the request is given up
    // with neither a removal nor a report.
    ua->unregister();
    transport->deliver(registerOk(transport->sentMessage())); // late answer is stray now
    EXPECT_EQ(sentCount(), 1u);
    EXPECT_TRUE(registrations.empty());
}

TEST_F(RegistrationTest, StopWaitsForTheRemovalThenClosesAndNeverReconnects) {
    startRegistered();
    ua->unregister();
    ua->stop();
    // Closing now could cut off the removal and leave the binding on the server until it expires,
    // so the close is held back until the answer comes.
    EXPECT_EQ(transport->closes, 0);
    transport->deliver(reply(transport->sentMessage(), 200));
    EXPECT_EQ(transport->closes, 1);
    EXPECT_EQ(transports.back(), TransportState::Disconnected);
    clock.advance(5min);
    EXPECT_EQ(transport->opens, 1);
    // After a stop, asking for a registration is refused instead of opening a new connection.
    EXPECT_FALSE(ua->registerNow());
}

TEST_F(RegistrationTest, StopClosesAfterTwoSecondsWhenTheRemovalIsNotAnswered) {
    startRegistered();
    ua->unregister();
    ua->stop();
    // 1999 ms and then 1 ms bracket the limit: nothing may close early, and the close must come at
    // exactly 2000 ms.
    clock.advance(1999ms);
    EXPECT_EQ(transport->closes, 0);
    clock.advance(1ms);
    EXPECT_EQ(transport->closes, 1);
}

TEST_F(RegistrationTest, LostConnectionUnregistersThenReconnectsAndRegistersAgain) {
    startRegistered();
    transport->drop();
    EXPECT_EQ(registrations.back(), RegistrationState::Unregistered);
    EXPECT_EQ(transports.back(), TransportState::Disconnected);
    // The first wait is between 2 and 4 seconds.
    clock.advance(1999ms);
    // Still the first open from the start; together the two steps reach 4000 ms, the upper end of
    // the range, by which the second must have happened.
    EXPECT_EQ(transport->opens, 1);
    clock.advance(2001ms);
    ASSERT_EQ(transport->opens, 2);
    const std::size_t before = sentCount();
    transport->accept();
    ASSERT_EQ(sentCount(), before + 1);
    // The new connection is challenged like the first one, so the single retry with credentials
    // has to be available again.
    transport->deliver(challenge(transport->sentMessage(), 401));
    transport->deliver(registerOk(transport->sentMessage()));
    EXPECT_EQ(registrations.back(), RegistrationState::Registered);
}

TEST_F(RegistrationTest, ServerDownAtStartFailsEachAttemptWithGrowingWaitsUpTo30Seconds) {
    ASSERT_FALSE(ua->start(accountSettings()).has_value());
    std::vector<double> waits;
    for (int attempt = 0; attempt < 8; ++attempt) {
        // The drop comes while the transport is still connecting, so it counts as a failed attempt
        // with the transport's reason as its cause, not as a lost registration.
        transport->drop(QStringLiteral("Connection refused"));
        waits.push_back(secondsUntilNextOpen());
    }
    // One report for each of the eight attempts.
    EXPECT_EQ(registrations.size(), 8u);
    EXPECT_EQ(registrations.back(), RegistrationState::RegistrationFailed);
    EXPECT_EQ(causes.back(), QStringLiteral("Connection refused"));
    EXPECT_GE(waits.front(), 2.0);
    EXPECT_LE(waits.front(), 4.1);
    for (double w : waits)
        EXPECT_LE(w, 30.1);
    // The wait varies within a range, 2 to 4 s at first, so the test checks bounds and not exact
    // values: after eight failures at least 15 s, and no wait above 30 s.
    EXPECT_GE(waits.back(), 15.0);
    // The server is back: the next attempt registers.
    transport->accept();
    transport->deliver(registerOk(transport->sentMessage()));
    EXPECT_EQ(ua->registrationState(), RegistrationState::Registered);
}

// A server that takes every connection and drops it at once (an overloaded proxy, a crashing
// worker) is not hammered every few seconds for good: the waits grow as for a refused
// connection, and only a registration that is accepted starts them again from the shortest.
TEST_F(RegistrationTest, ConnectionsDroppedBeforeRegisteringBackOffUntilARegistrationHolds) {
    ASSERT_FALSE(ua->start(accountSettings()).has_value());
    // Each of these connections reaches the connected state, which alone must not reset the waits.
    const std::vector<double> waits = acceptedAndDropped(6);
    EXPECT_LE(waits.front(), 4.1);
    EXPECT_GE(waits.back(), 15.0);
    for (double w : waits)
        EXPECT_LE(w, 30.1);

    transport->accept();
    transport->deliver(challenge(transport->sentMessage(), 401));
    transport->deliver(registerOk(transport->sentMessage()));
    ASSERT_EQ(ua->registrationState(), RegistrationState::Registered);
    transport->drop();
    // Back in the first range, although the last wait before this registration was at least 15 s.
    EXPECT_LE(secondsUntilNextOpen(), 4.1);
}

// Without a registration, a connection that held for half a minute counts as a working one.
TEST_F(RegistrationTest, AConnectionThatHeldStartsTheNextOutageFromTheShortestWait) {
    ASSERT_FALSE(ua->start(accountSettings()).has_value());
    // Makes sure that the waits have grown, otherwise the short wait at the end would prove
    // nothing.
    ASSERT_GE(acceptedAndDropped(5).back(), 15.0);
    transport->accept();
    // The REGISTER stays unanswered, and 30 s is still short of the 32 s at which it would fail,
    // so holding the connection is all that can reset the wait.
    clock.advance(30s);
    transport->drop();
    EXPECT_LE(secondsUntilNextOpen(), 4.1);
}

TEST_F(RegistrationTest, RegisterNowWhileDisconnectedConnectsAtOnce) {
    startRegistered();
    transport->drop();
    EXPECT_TRUE(ua->registerNow());
    // The clock has not moved since the drop, so the reconnection wait of at least 2 s was
    // skipped.
    EXPECT_EQ(transport->opens, 2);
}

// Each case changes one field of settings that are otherwise accepted, so the refusal can only
// come from that field.
TEST_F(RegistrationTest, UnusableSettingsAreRefused) {
    auto badUrl = accountSettings();
    badUrl.wsUrl = QUrl(QStringLiteral("https://pbx.test"));
    EXPECT_TRUE(ua->start(badUrl).has_value());
    auto badUri = accountSettings();
    badUri.sipUri = QStringLiteral("201");
    EXPECT_TRUE(ua->start(badUri).has_value());
    auto injected = accountSettings();
    // The display name goes into the From header; a line break in it would start a header of its
    // own.
    injected.displayName = QStringLiteral("Ana\r\nX-Evil: 1");
    EXPECT_TRUE(ua->start(injected).has_value());
    auto badPin = accountSettings();
    // Three bytes, where a SHA-256 fingerprint has 32.
    badPin.pinnedCertificateSha256 = QStringLiteral("AB:CD:EF");
    EXPECT_TRUE(ua->start(badPin).has_value());
    // No transport was made for any of the four: settings are checked before the factory is
    // called.
    EXPECT_EQ(transport, nullptr);
}

} // namespace
