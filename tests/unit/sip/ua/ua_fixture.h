/*
 * Tests reach the agent from both ends: they call it directly, and they play the server by handing
 * messages to the transport it created. The usual path is startRegistered, which connects, answers
 * the 401 and accepts the second REGISTER. Server messages are derived from the request the agent
 * last sent, so tags, Call-ID and Contact fit together. The signals fill plain vectors that a test
 * reads afterwards, and helpers that use the transport need the agent to have been started first.
 */
#pragma once
// A user agent on a fake transport and a manual clock, with every event it reports recorded, and
// helpers to answer its requests the way a registrar or presence server would.

#include "doubles/manual_clock.h"
#include "fake_transport.h"
#include "platform/debug_log.h"
#include "sip/ua/user_agent.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace zadi::sip::test {

using namespace std::chrono_literals;

// The arguments of one notifyReceived signal, kept so that tests can examine them after the
// delivery.
struct RecordedNotify {
    SubscriptionId id;
    QString event;
    QByteArray body;
    QString contentType;
};

// Predictable random numbers: the same sequence in every run.
inline RandomSource countingRandom(std::uint64_t seed = 1) {
    // Held by shared pointer so that copies of the returned function continue one sequence instead
    // of each repeating it from the seed.
    auto state = std::make_shared<std::uint64_t>(seed);
    // Each call multiplies and adds on 64 bits; unsigned overflow wraps by definition and is part
    // of the generator.
    return [state] {
        *state = *state * 6364136223846793005ULL + 1442695040888963407ULL;
        return *state;
    };
}

inline UserAgentSettings accountSettings() {
    UserAgentSettings s;
    s.wsUrl = QUrl(QStringLiteral("wss://pbx.test:8443"));
    s.httpUserAgent = "Phone/1.0";
    s.sipUri = QStringLiteral("sip:201@pbx.test");
    s.authUser = QStringLiteral("201");
    s.password = QStringLiteral("secret201");
    s.displayName = QStringLiteral("Ana Souza");
    s.userAgent = QStringLiteral("Phone Qt 1.0");
    return s;
}

class UaFixture : public ::testing::Test {
protected:
    void SetUp() override {
        platform::DebugLog::setSink(log);
        // The agent owns the transport it gets here, and the fixture only borrows the pointer. If
        // the agent creates another one, transport moves to it, so tests should read the member
        // afresh instead of keeping a copy.
        ua = std::make_unique<UserAgent>(clock, countingRandom(), [this](const UserAgentSettings&) {
            auto t = std::make_unique<FakeTransport>();
            transport = t.get();
            return t;
        });
        QObject::connect(ua.get(), &UserAgent::registrationStateChanged,
                         [this](RegistrationState s, const QString& cause) {
                             // Both vectors grow together, so causes[i] belongs to
                             // registrations[i].
                             registrations.push_back(s);
                             causes.push_back(cause);
                         });
        QObject::connect(ua.get(), &UserAgent::transportStateChanged,
                         [this](TransportState s, const QString&) { transports.push_back(s); });
        QObject::connect(ua.get(), &UserAgent::notifyReceived,
                         [this](SubscriptionId id, const QString& event, const QByteArray& body,
                                const QString& type) {
                             notifies.push_back({id, event, body, type});
                         });
        QObject::connect(ua.get(), &UserAgent::messageSummaryReceived,
                         [this](const MessageSummary& summary) { summaries.push_back(summary); });
        QObject::connect(ua.get(), &UserAgent::subscriptionTerminated,
                         [this](SubscriptionId id, const QString& reason) {
                             terminated.push_back({id, reason});
                         });
    }
    // The agent goes first, while the log sink and the vectors its signals write to still exist.
    // Left to member destruction, the vectors declared after it would be gone before it.
    void TearDown() override {
        ua.reset();
        platform::DebugLog::setSink(nullptr);
    }

    void startConnected(UserAgentSettings settings = accountSettings()) {
        // start returns a value only when it fails, so an empty optional means the settings were
        // accepted.
        ASSERT_FALSE(ua->start(settings).has_value());
        transport->accept();
    }

    // Starts, answers the first REGISTER's challenge and then accepts it.
    void startRegistered() {
        startConnected();
        transport->deliver(challenge(transport->sentMessage(), 401));
        // sentMessage is read again because the agent has by now sent a second REGISTER with
        // credentials, and that is the one to accept.
        transport->deliver(registerOk(transport->sentMessage()));
        ASSERT_EQ(ua->registrationState(), RegistrationState::Registered);
    }

    static Message reply(const Message& request, int code) {
        Message response = responseTo(request, code);
        // A tag is added only where the request has none. A first SUBSCRIBE gets srvtag1, while a
        // renewal, which already carries it, keeps its To unchanged.
        if (auto to = request.to(); to && to->tag().empty()) {
            NameAddr tagged = *to;
            tagged.params.set("tag", "srvtag1");
            response.setHeader("To", tagged.toString());
        }
        return response;
    }
    // Each challenge has a nonce of its own, numbered by the counter. With stale set, it says that
    // only the nonce is out of date, not that the credentials were wrong.
    static Message challenge(const Message& request, int code, bool stale = false) {
        Message response = reply(request, code);
        response.addHeader(code == 401 ? "WWW-Authenticate" : "Proxy-Authenticate",
                           std::string("Digest realm=\"pbx.test\", nonce=\"n0nce") +
                               std::to_string(++nonces) + "\", qop=\"auth\"" +
                               (stale ? ", stale=true" : ""));
        return response;
    }
    // 200 to a REGISTER, listing its Contact with the granted expiry.
    static Message registerOk(const Message& request, int expires = 600) {
        Message response = reply(request, 200);
        auto contacts = request.contacts();
        EXPECT_TRUE(contacts && !contacts->contacts.empty());
        response.addHeader("Contact", "<" + contacts->contacts.front().uri.toString() +
                                          ">;expires=" + std::to_string(expires));
        return response;
    }

    std::size_t sentCount() const { return transport->sent.size(); }

    // A NOTIFY from the presence server for the subscription that `subscribe` started.
    Message notify(const Message& subscribe, const std::string& state, const std::string& body,
                   std::uint32_t cseq = 1, const std::string& type = "application/pidf+xml") {
        // Requests from the server go to the Contact the agent gave in its SUBSCRIBE.
        Message n = Message::request("NOTIFY", subscribe.contacts()->contacts.at(0).uri.toString());
        // A new branch for each NOTIFY, or the agent would take the second for a retransmission of
        // the first.
        n.addHeader("Via",
                    "SIP/2.0/WSS 127.0.0.1:8443;branch=z9hG4bKsrv" + std::to_string(++branch));
        n.addHeader("Max-Forwards", "70");
        // The direction is reversed: the subscriber's From, with its tag, becomes To, and the
        // server's side becomes From with the same srvtag1 that reply uses. This puts the NOTIFY
        // in the dialog even if it arrives before the 200.
        NameAddr to = *subscribe.from();
        n.addHeader("To", to.toString());
        n.addHeader("From", "<" + subscribe.to()->uri.toString() + ">;tag=srvtag1");
        n.addHeader("Call-ID", std::string(subscribe.callId()));
        n.addHeader("CSeq", std::to_string(cseq) + " NOTIFY");
        n.addHeader("Contact", "<sip:127.0.0.1:8443;transport=ws>");
        n.addHeader("Event", std::string(subscribe.header("Event").value_or("")));
        n.addHeader("Subscription-State", state);
        // Without a body no content type is set either.
        if (!body.empty())
            n.setBody(body, type);
        return n;
    }
    // The Contact equals the one in notify, so renewals go to the same address whichever message
    // arrives first.
    Message subscribeOk(const Message& request, const std::string& expires) {
        Message ok = reply(request, 200);
        ok.addHeader("Expires", expires);
        ok.addHeader("Contact", "<sip:127.0.0.1:8443;transport=ws>");
        return ok;
    }
    // The trailing space ties the match to a request line; responses that mention SUBSCRIBE in
    // their CSeq start with SIP/2.0 and are not counted.
    std::size_t subscribesSent() const {
        return static_cast<std::size_t>(
            std::count_if(transport->sent.begin(), transport->sent.end(),
                          [](const std::string& m) { return m.starts_with("SUBSCRIBE "); }));
    }
    int branch = 0;

    // Static because challenge is, so the numbers go on rising from one test to the next in the
    // same process.
    inline static int nonces = 0;
    platform::ManualClock clock;
    std::shared_ptr<platform::MemoryLogSink> log = std::make_shared<platform::MemoryLogSink>();
    std::unique_ptr<UserAgent> ua;
    // Null until the agent asks for a transport, and owned by the agent.
    FakeTransport* transport = nullptr;
    std::vector<RegistrationState> registrations;
    std::vector<QString> causes;
    std::vector<TransportState> transports;
    std::vector<RecordedNotify> notifies;
    std::vector<MessageSummary> summaries;
    // The subscription id and the reason, in the order reported.
    std::vector<std::pair<SubscriptionId, QString>> terminated;
};

} // namespace zadi::sip::test
