// Calls that can only go through a TURN relay (each side allowed relayed candidates only, as
// behind a symmetric NAT with no direct path): the far end is heard over TURN on UDP and TCP, a
// relay that refuses the credentials gives no connection, and a relay named over TLS is not
// used (the engine would reach it unencrypted and unchecked) while the call still connects.

#include "call_fixture.h"
#include "turn_relay.h"

#include "printing/case_name.h"

#include <gtest/gtest.h>

namespace zadi::media {
namespace {

using namespace std::chrono_literals;
using test::CallMedia;
using test::hearsTone;
using test::SinkProbe;
using test::TonePlayer;
using test::TurnRelay;
using Transport = TurnServer::Transport;

struct RelayCase {
    const char* name;
    Transport transport;
    int port;
};

class RelayedCall : public CallMedia, public ::testing::WithParamInterface<RelayCase> {
protected:
    static MediaEngineSettings relayOnly(const TurnServer& relay) {
        MediaEngineSettings settings = loopbackSettings();
        settings.iceServers.turn = {relay};
        settings.iceServers.relayOnly = true;
        return settings;
    }
    TurnServer relay(const char* password = TurnRelay::kPassword) const {
        return {"127.0.0.1", GetParam().port, GetParam().transport, TurnRelay::kUser, password};
    }
    TurnRelay turn_;
};

TEST_P(RelayedCall, TheFarEndIsHeardThroughTheRelay) {
    ASSERT_EQ(turn_.problem(), "");
    MediaEngine engine(relayOnly(relay()), clock_);
    TonePlayer intoA("mic_a", 1000);
    auto a = sessionOn(engine, "mic_a.monitor", "spk_a");
    auto b = sessionOn(engine, "tone:600", "spk_b");
    connect(*a, *b);
    for (const std::string& sdp : {lastOffer_, lastAnswer_}) {
        EXPECT_NE(sdp.find(" typ relay"), std::string::npos) << sdp;
        EXPECT_EQ(sdp.find(" typ host"), std::string::npos) << "a direct candidate leaked";
    }
    SinkProbe atA("spk_a"), atB("spk_b");
    EXPECT_TRUE(hearsTone(listen(atB, 1000)));
    EXPECT_TRUE(hearsTone(listen(atA, 600)));
    EXPECT_TRUE(failures_.empty()) << failureText();
}

TEST_P(RelayedCall, ARelayThatRefusesTheCredentialsGivesNoPath) {
    ASSERT_EQ(turn_.problem(), "");
    MediaEngine engine(relayOnly(relay("wrong")), clock_);
    auto a = sessionOn(engine, "tone:1000", "spk_a");
    auto b = sessionOn(engine, "tone:600", "spk_b");
    bool up = false;
    QObject::connect(a.get(), &MediaSession::connected, [&] { up = true; });
    const SdpResult offer = QCoro::waitFor(a->createOffer());
    ASSERT_TRUE(offer.ok());
    EXPECT_EQ(offer.sdp.find(" typ relay"), std::string::npos) << offer.sdp;
    const SdpResult answer = QCoro::waitFor(b->createAnswer(offer.sdp));
    ASSERT_TRUE(answer.ok());
    ASSERT_TRUE(QCoro::waitFor(a->applyAnswer(answer.sdp)).ok());
    EXPECT_FALSE(waitUntil([&] { return up; }, 3s));
}

// The relay answers on its TLS port, with plain TCP too: handed to the engine it would give a
// relayed candidate over an unencrypted, unchecked connection.
using TlsRelay = CallMedia;

TEST_F(TlsRelay, ARelayNamedOverTlsIsNotUsedAndTheCallGoesDirect) {
    TurnRelay turn;
    ASSERT_EQ(turn.problem(), "");
    MediaEngineSettings settings = loopbackSettings();
    settings.iceServers.turn = {
        {"127.0.0.1", TurnRelay::kTlsPort, Transport::Tls, TurnRelay::kUser, TurnRelay::kPassword}};
    MediaEngine engine(settings, clock_);
    TonePlayer intoA("mic_a", 1000);
    auto a = sessionOn(engine, "mic_a.monitor", "spk_a");
    auto b = sessionOn(engine, "tone:600", "spk_b");
    connect(*a, *b);
    for (const std::string& sdp : {lastOffer_, lastAnswer_})
        EXPECT_EQ(sdp.find(" typ relay"), std::string::npos) << sdp;
    SinkProbe atB("spk_b");
    EXPECT_TRUE(hearsTone(listen(atB, 1000)));
    EXPECT_TRUE(failures_.empty()) << failureText();
}

INSTANTIATE_TEST_SUITE_P(Transports, RelayedCall,
                         ::testing::Values(RelayCase{"Udp", Transport::Udp, TurnRelay::kPort},
                                           RelayCase{"Tcp", Transport::Tcp, TurnRelay::kPort}),
                         zadi::test::NamedBy<&RelayCase::name>{});

} // namespace
} // namespace zadi::media
