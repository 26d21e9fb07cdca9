#pragma once
// The servers a call's ICE agent uses beyond the machine's own addresses: a STUN server, which
// tells the phone its address as seen from outside a NAT, and TURN servers, which relay the
// audio when no direct path exists (a symmetric NAT, a network that lets only TCP or TLS out).
// Written as the URIs of RFC 7064 and RFC 7065: "stun:host[:port]",
// "turn:host[:port][?transport=udp|tcp]", "turns:host[:port][?transport=tcp]".

#include <optional>
#include <string>
#include <vector>

namespace zadi::media {

struct StunServer {
    std::string host;
    int port = 3478;
    bool operator==(const StunServer&) const = default;
};

struct TurnServer {
    enum class Transport { Udp, Tcp, Tls };
    std::string host;
    int port = 3478; // 5349 for TLS
    Transport transport = Transport::Udp;
    std::string user;
    std::string password;
    bool operator==(const TurnServer&) const = default;
};

struct IceServers {
    std::optional<StunServer> stun;
    std::vector<TurnServer> turn;
    // Only relayed candidates: for networks where the direct ones only leak addresses.
    bool relayOnly = false;
    bool empty() const { return !stun && turn.empty(); }
    bool operator==(const IceServers&) const = default;
};

// Read from a URI; absent when it is not one of the forms above, names no host, or has a port
// outside 1-65535. A bare "host[:port]" is taken as a STUN server too.
std::optional<StunServer> parseStunUri(const std::string& uri);
std::optional<TurnServer> parseTurnUri(const std::string& uri, const std::string& user,
                                       const std::string& password);

// The URIs as the engine's ICE agent takes them ("stun://host:port",
// "turn(s)://user:password@host:port?transport=..."), user and password percent-encoded.
std::string engineUri(const StunServer& server);
std::string engineUri(const TurnServer& server);

} // namespace zadi::media
