// STUN and TURN servers as an account gives them (RFC 7064/7065 URIs) and as the engine's ICE
// agent takes them.

#include "media/ice_servers.h"

#include <gtest/gtest.h>

namespace zadi::media {
namespace {

using Transport = TurnServer::Transport;

TEST(IceServers, StunUrisAreReadWithTheirDefaultsAndBadOnesRefused) {
    const struct {
        const char* uri;
        std::optional<StunServer> expected;
    } cases[] = {
        {"stun:stun.example.com", StunServer{"stun.example.com", 3478}},
        {"stun:stun.example.com:19302", StunServer{"stun.example.com", 19302}},
        {"stun.example.com:3479", StunServer{"stun.example.com", 3479}},
        {"stun://10.0.0.1:3478", StunServer{"10.0.0.1", 3478}},
        {"stun:[2001:db8::1]:3478", StunServer{"2001:db8::1", 3478}},
        {"stun:", std::nullopt},
        {"stun:host:", std::nullopt},
        {"stun:host:0", std::nullopt},
        {"stun:host:65536", std::nullopt},
        {"stun:host:34x", std::nullopt},
        {"stun:ho st", std::nullopt},
        {"stun:user@host", std::nullopt},
        {"stun:[2001:db8::1", std::nullopt},
        {"turn:host", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseStunUri(c.uri), c.expected) << c.uri;
}

TEST(IceServers, TurnUrisChooseTheTransportAndPort) {
    const struct {
        const char* uri;
        std::optional<TurnServer> expected;
    } cases[] = {
        {"turn:relay.example.com", TurnServer{"relay.example.com", 3478, Transport::Udp, "u", "p"}},
        {"turn:relay.example.com:3479?transport=udp",
         TurnServer{"relay.example.com", 3479, Transport::Udp, "u", "p"}},
        {"turn:relay.example.com?transport=tcp",
         TurnServer{"relay.example.com", 3478, Transport::Tcp, "u", "p"}},
        {"turns:relay.example.com",
         TurnServer{"relay.example.com", 5349, Transport::Tls, "u", "p"}},
        {"turns:relay.example.com:443?transport=tcp",
         TurnServer{"relay.example.com", 443, Transport::Tls, "u", "p"}},
        {"turns:relay.example.com?transport=udp", std::nullopt}, // DTLS relays are not spoken
        {"turn:relay.example.com?transport=sctp", std::nullopt},
        {"turn:relay.example.com?transport=tcp&x=1", std::nullopt},
        {"turn:", std::nullopt},
        {"stun:relay.example.com", std::nullopt},
        {"relay.example.com", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseTurnUri(c.uri, "u", "p"), c.expected) << c.uri;
}

TEST(IceServers, EngineUrisEscapeCredentials) {
    EXPECT_EQ(engineUri(StunServer{"stun.example.com", 3478}), "stun://stun.example.com:3478");
    EXPECT_EQ(engineUri(StunServer{"2001:db8::1", 3478}), "stun://[2001:db8::1]:3478");
    EXPECT_EQ(engineUri(TurnServer{"relay", 3478, Transport::Udp, "alice", "s3cret"}),
              "turn://alice:s3cret@relay:3478");
    EXPECT_EQ(engineUri(TurnServer{"relay", 3478, Transport::Tcp, "a@b", "p:w/d%"}),
              "turn://a%40b:p%3Aw%2Fd%25@relay:3478?transport=tcp");
    EXPECT_EQ(engineUri(TurnServer{"relay", 5349, Transport::Tls, "alice", "pw"}),
              "turns://alice:pw@relay:5349");
}

} // namespace
} // namespace zadi::media
