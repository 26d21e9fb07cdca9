#pragma once
// Via: one hop of a request's path (protocol, sent-by and parameters such as branch, received
// and rport).
//
//   auto via = zadi::sip::parseVia("SIP/2.0/WSS df7jal23ls0d.invalid;branch=z9hG4bKnashds7;rport");
//   via->transport;       // "WSS"
//   via->branch();        // "z9hG4bKnashds7"
//   via->rportRequested() // true (no value yet: the server fills it in)
//
// A header line may hold several Via values separated by commas: use parseViaList.

#include "sip/message/expected.h"
#include "sip/message/params.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zadi::sip {

// The prefix of RFC 3261 branches; a branch without it comes from an older peer.
inline constexpr std::string_view kBranchMagicCookie = "z9hG4bK";

struct Via {
    std::string protocolName = "SIP";
    std::string protocolVersion = "2.0";
    std::string transport = "WSS"; // upper case: UDP, TCP, TLS, WS, WSS, SCTP or an extension
    std::string host;              // an IPv6 reference keeps its brackets
    std::optional<uint16_t> port;
    Params params;

    std::string_view branch() const;
    std::optional<std::string_view> received() const;
    bool rportRequested() const { return params.has("rport"); }
    // The rport value a server filled in, when it did.
    std::optional<uint16_t> rport() const;

    std::string toString() const;
};

Expected<Via> parseVia(std::string_view text);
Expected<std::vector<Via>> parseViaList(std::string_view text);

} // namespace zadi::sip
