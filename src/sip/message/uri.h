#pragma once
// Uri: a SIP, SIPS or TEL URI (user, password, host, port, parameters and headers); any other
// absolute URI is kept as opaque text so that messages carrying one still parse.
//
//   auto uri = zadi::sip::parseUri("sip:alice@pbx.example.com;transport=ws");
//   if (!uri) log(uri.error().reason);
//   uri->params.get("transport");  // "ws"
//   uri->toString();               // "sip:alice@pbx.example.com;transport=ws"

#include "sip/message/expected.h"
#include "sip/message/params.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zadi::sip {

struct Uri {
    enum class Scheme { Sip, Sips, Tel, Other };

    Scheme scheme = Scheme::Sip;
    std::string schemeName = "sip"; // lower case; the real name when scheme is Other
    std::string user;               // %-escapes decoded; for tel: the telephone number
    std::string password;           // decoded; rarely used
    bool hasPassword = false;
    std::string host;             // lower case; an IPv6 reference keeps its brackets
    std::optional<uint16_t> port; // absent when not written
    Params params;                // ";transport=ws;lr" (tel: ";phone-context=...")
    std::vector<std::pair<std::string, std::string>> headers; // "?Replaces=..." decoded
    std::string opaque; // everything after "scheme:" for Scheme::Other

    bool isSip() const { return scheme == Scheme::Sip || scheme == Scheme::Sips; }
    // Writes the URI with the escaping a peer expects.
    std::string toString() const;
};

Expected<Uri> parseUri(std::string_view text);

// URI comparison by the SIP rules: scheme, user and password case-sensitive, host
// case-insensitive, and user, ttl, method, maddr and transport parameters must agree when present
// in either. Tel URIs compare by number and parameters.
bool uriEquivalent(const Uri& a, const Uri& b);

// %-decoding and -encoding of URI parts. `decodePercent` fails on a broken escape.
Expected<std::string> decodePercent(std::string_view text);
// Keeps unreserved characters and the ones in `allowed`; escapes everything else.
std::string encodePercent(std::string_view text, std::string_view allowed);

} // namespace zadi::sip
