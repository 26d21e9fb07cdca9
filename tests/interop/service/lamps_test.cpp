// Busy lamps of the program's telephony service on the rig's presence server: a call between
// two other extensions, a presence PUBLISH, and a console of 300 extensions subscribing without
// a burst.

#include "phone.h"
#include "rig.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace zadi::interop {
namespace {

// EXPECT rather than ASSERT here, because ASSERT macros return without a value and so only fit
// void functions. A phone that fails to register is therefore still returned, with the failure
// recorded, and the test goes on.
std::unique_ptr<Phone> watching(const QStringList& extensions) {
    auto phone = std::make_unique<Phone>();
    phone->boot({Phone::account("201")});
    EXPECT_TRUE(phone->waitRegistered("acct-201", 15s));
    phone->run(phone->service().setBlfExts(extensions));
    return phone;
}

TEST(Lamps, ACallBetweenTwoOthersLightsBothLampsWithTheirPeers) {
    auto phone = watching({"202", "203"});
    app::SipService& sip = phone->service();
    auto callee = sipPeer("peer203", "203", {"--answer", "--tone", "600"});
    // The callee has to be known to the registrar before the caller dials 203. This check also
    // comes before any call exists, so the Unknown state read next is the lamp's starting state.
    ASSERT_TRUE(callee->waitPrinted("\"registered\"", 15s));
    EXPECT_EQ(sip.blfStateOf("203"), app::BlfState::Unknown) << "nothing published yet";
    auto caller = sipPeer("peer202", "202", {"--call", "203", "--tone", "1000", "--duration", "6"});
    // Both lamps must be Busy in the same poll; one lighting after the other has gone out does not
    // pass.
    ASSERT_TRUE(spinUntil(
        [&] {
            return sip.blfStateOf("202") == app::BlfState::Busy &&
                   sip.blfStateOf("203") == app::BlfState::Busy;
        },
        20s))
        << app::blfStateName(sip.blfStateOf("202")).toStdString();
    // The peer is waited for apart from the state, and the ASSERT keeps the lines below from
    // dereferencing an empty value.
    ASSERT_TRUE(spinUntil([&] { return sip.blfPeerOf("202") && sip.blfPeerOf("203"); }, 10s));
    EXPECT_TRUE(sip.blfPeerOf("202")->contains("203")) << sip.blfPeerOf("202")->toStdString();
    EXPECT_TRUE(sip.blfPeerOf("203")->contains("202")) << sip.blfPeerOf("203")->toStdString();
    EXPECT_TRUE(sip.blfSinceOf("202"));
    ASSERT_TRUE(caller->waitFinished(20s));
    EXPECT_TRUE(spinUntil(
        [&] {
            return sip.blfStateOf("202") == app::BlfState::Idle &&
                   sip.blfStateOf("203") == app::BlfState::Idle;
        },
        15s));
    EXPECT_FALSE(sip.blfPeerOf("202"));
    EXPECT_FALSE(sip.blfSinceOf("202"));
}

TEST(Lamps, APresencePublishChangesALamp) {
    auto phone = watching({"206"});
    app::SipService& sip = phone->service();
    // Each call is one complete sipp run: the -key pairs fill the scenario's fields, and -m 1 ends
    // the program after a single exchange. Rig::run keeps the event loop turning meanwhile, so a
    // notification may reach the phone before this returns.
    const auto publish = [](const QString& basic, const QString& note) {
        Rig::run("sipp", {"-sf",      qEnvironmentVariable("ZADI_RIG") + "/scenarios/publish.xml",
                          "-s",       "206",
                          "-au",      "206",
                          "-ap",      "secret206",
                          "-key",     "domain",
                          "pbx.test", "-key",
                          "basic",    basic,
                          "-key",     "note",
                          note,       "-key",
                          "expires",  "600",
                          "-i",       "127.0.0.1",
                          "-p",       "5090",
                          "-m",       "1",
                          "-nostdin", "-timeout",
                          "10",       "127.0.0.1:5060"});
    };
    // The proxy must have logged the subscription before the first publication, so the lamp
    // changes through a subscription that already exists.
    ASSERT_TRUE(spinUntil(
        [&] {
            return !Rig::proxyLog("FIX: SUBSCRIBE 201 -> sip:206@pbx.test event=presence")
                        .isEmpty();
        },
        10s));
    publish("open", "On the phone");
    // The basic status is "open" here, yet the lamp has to be Busy, so the note counts as well.
    EXPECT_TRUE(spinUntil([&] { return sip.blfStateOf("206") == app::BlfState::Busy; }, 10s));
    // A second publication adds up with the first; a closed one wins whatever the notes say.
    publish("closed", "Away");
    EXPECT_TRUE(spinUntil([&] { return sip.blfStateOf("206") == app::BlfState::Offline; }, 10s));
}

TEST(Lamps, ThreeHundredExtensionsSubscribeWithoutABurst) {
    QStringList many;
    for (int i = 0; i < 300; ++i)
        many << QString::number(3000 + i);
    // Built by hand instead of through watching(), so that the ASSERT can stop the test and the
    // extensions are set only after registration.
    auto phone = std::make_unique<Phone>();
    phone->boot({Phone::account("201")});
    ASSERT_TRUE(phone->waitRegistered("acct-201", 15s));
    QElapsedTimer elapsed;
    elapsed.start();
    phone->run(phone->service().setBlfExts(many));
    // The program's clock paces the subscriptions: a tenth of a second per step.
    QList<int> perStep;
    // Log lines counted so far. Each step records only the growth: 40 lines after 20 gives a step
    // of 20.
    int seen = 0;
    // The target of 600 lines is two for each of the 300 extensions, 3000 to 3299, which all match
    // "sip:3". At 20 lines a step that takes 30 steps, so 70 leaves room for a slower pace.
    for (int step = 0; step < 70 && seen < 600; ++step) {
        // Real time for the requests to reach the proxy and its log. The first pass counts what
        // was sent before the clock moved at all; each later one counts what the previous advance
        // released.
        spinFor(150ms);
        const int now = int(Rig::proxyLog("FIX: SUBSCRIBE 201 -> sip:3").size());
        perStep << now - seen;
        seen = now;
        phone->clock().advance(100ms);
    }
    // The clock stands still here, so this wait only covers lines already on their way to the log.
    ASSERT_TRUE(
        spinUntil([&] { return Rig::proxyLog("FIX: SUBSCRIBE 201 -> sip:3").size() >= 600; }, 20s));
    for (int count : perStep)
        EXPECT_LE(count, 20) << "one step sent " << count;
}

} // namespace
} // namespace zadi::interop
