/*
 * Turns STUN and TURN URIs into checked server records, and such records back into URIs for the
 * ICE agent. Both parsers strip the scheme and an optional "//", then leave host and port to one
 * shared helper; the TURN parser first settles the transport from scheme and query. Malformed text
 * gives an empty result. IPv6 hosts are kept without their brackets, which are put back on output,
 * and credentials are stored raw and encoded only on output.
 */
#include "ice_servers.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace zadi::media {

namespace {

struct HostPort {
    std::string host;
    int port;
};

bool hostCharacter(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-';
}

// "host", "host:port", "[v6]" or "[v6]:port", with `defaultPort` when none is given.
std::optional<HostPort> hostPort(std::string_view text, int defaultPort) {
    std::string_view host = text;
    std::optional<std::string_view> port;
    if (text.starts_with('[')) {
        const auto close = text.find(']');
        if (close == std::string_view::npos)
            return std::nullopt;
        host = text.substr(1, close - 1);
        const std::string_view rest = text.substr(close + 1);
        if (!rest.empty() && !rest.starts_with(':'))
            return std::nullopt;
        if (!rest.empty())
            port = rest.substr(1);
        if (!std::all_of(host.begin(), host.end(), [](char c) {
                return std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.';
            }))
            return std::nullopt;
    } else {
        // Splits at the first colon, so an IPv6 address without brackets is refused: "fe80::1"
        // gives host "fe80" and port ":1", which is no number.
        if (const auto colon = text.find(':'); colon != std::string_view::npos) {
            host = text.substr(0, colon);
            port = text.substr(colon + 1);
        }
        if (!std::all_of(host.begin(), host.end(), hostCharacter))
            return std::nullopt;
    }
    if (host.empty())
        return std::nullopt;
    int number = defaultPort;
    if (port) {
        const auto [end, error] =
            std::from_chars(port->data(), port->data() + port->size(), number);
        // The end check refuses trailing text such as "3478x", where from_chars stops at the x
        // without an error; a trailing colon alone fails as an empty port.
        if (port->empty() || error != std::errc() || end != port->data() + port->size() ||
            number < 1 || number > 65535)
            return std::nullopt;
    }
    return HostPort{std::string(host), number};
}

std::string percentEncoded(const std::string& text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    // Unsigned, so that a byte above 127 cannot give a negative index into hex; '@' (0x40) becomes
    // "%40".
    for (const unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// Among parsed hosts only a bracketed one can hold a colon, so a colon means the brackets must go
// back, or the port could not be told from the address.
std::string hostText(const std::string& host) {
    return host.find(':') == std::string::npos ? host : "[" + host + "]";
}

} // namespace

std::optional<StunServer> parseStunUri(const std::string& uri) {
    std::string_view text = uri;
    if (text.starts_with("stun:"))
        text.remove_prefix(5);
    if (text.starts_with("//"))
        text.remove_prefix(2);
    const auto address = hostPort(text, 3478);
    if (!address)
        return std::nullopt;
    return StunServer{address->host, address->port};
}

std::optional<TurnServer> parseTurnUri(const std::string& uri, const std::string& user,
                                       const std::string& password) {
    std::string_view text = uri;
    TurnServer server;
    server.user = user;
    server.password = password;
    bool secure = false;
    if (text.starts_with("turns:")) {
        secure = true;
        text.remove_prefix(6);
    } else if (text.starts_with("turn:")) {
        text.remove_prefix(5);
    } else {
        return std::nullopt;
    }
    if (text.starts_with("//"))
        text.remove_prefix(2);
    std::string_view query;
    // Cut off before hostPort runs, since a '?' would fail its host or port check.
    if (const auto mark = text.find('?'); mark != std::string_view::npos) {
        query = text.substr(mark + 1);
        text = text.substr(0, mark);
    }
    // TLS runs over TCP here, so "turns:" with transport=udp falls through to the refusal, while
    // with transport=tcp it means Tls. A lone trailing '?' counts as no query.
    if (query.empty())
        server.transport = secure ? TurnServer::Transport::Tls : TurnServer::Transport::Udp;
    else if (query == "transport=udp" && !secure)
        server.transport = TurnServer::Transport::Udp;
    else if (query == "transport=tcp")
        server.transport = secure ? TurnServer::Transport::Tls : TurnServer::Transport::Tcp;
    else
        return std::nullopt;
    const auto address = hostPort(text, secure ? 5349 : 3478);
    if (!address)
        return std::nullopt;
    server.host = address->host;
    server.port = address->port;
    return server;
}

std::string engineUri(const StunServer& server) {
    return "stun://" + hostText(server.host) + ":" + std::to_string(server.port);
}

std::string engineUri(const TurnServer& server) {
    const bool tls = server.transport == TurnServer::Transport::Tls;
    std::string uri = tls ? "turns://" : "turn://";
    uri += percentEncoded(server.user) + ":" + percentEncoded(server.password) + "@" +
           hostText(server.host) + ":" + std::to_string(server.port);
    // Tls needs no query because "turns" already says it, and Udp goes without one.
    if (server.transport == TurnServer::Transport::Tcp)
        uri += "?transport=tcp";
    return uri;
}

} // namespace zadi::media
