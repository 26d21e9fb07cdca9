#pragma once
// Parsers and writers for the smaller typed header values: CSeq, Content-Type, Expires and
// Min-Expires, Event, Subscription-State and token lists (Allow, Supported, Require).
//
//   auto cseq = zadi::sip::parseCSeq("4711 INVITE");   // {4711, "INVITE"}
//   auto ct = zadi::sip::parseMediaType("application/sdp");
//   auto state = zadi::sip::parseSubscriptionState("active;expires=600");

#include "sip/message/expected.h"
#include "sip/message/params.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zadi::sip {

struct CSeq {
    uint32_t number = 0; // below 2**31, as RFC 3261 requires
    std::string method;
    std::string toString() const;
};
Expected<CSeq> parseCSeq(std::string_view text);

// A Content-Type / Accept element: type "/" subtype *(";" parameter). Type and subtype are
// compared case-insensitively and stored in lower case.
struct MediaType {
    std::string type;
    std::string subtype;
    Params params;
    bool is(std::string_view type, std::string_view subtype) const;
    std::string toString() const;
};
Expected<MediaType> parseMediaType(std::string_view text);

// delta-seconds as used by Expires, Min-Expires and the expires parameter. Values past 2**32-1
// are clamped to it, as RFC 3261 asks of overlarge values.
Expected<uint32_t> parseDeltaSeconds(std::string_view text);

// Event: package name (with template parts, "presence.winfo"), optional id and parameters.
struct EventHeader {
    std::string package; // lower case
    Params params;
    std::optional<std::string_view> id() const { return params.get("id"); }
    std::string toString() const;
};
Expected<EventHeader> parseEvent(std::string_view text);

// Subscription-State: "active", "pending" or "terminated" (or an extension), with expires,
// reason and retry-after.
struct SubscriptionState {
    std::string state; // lower case
    Params params;
    std::optional<uint32_t> expires() const;
    std::optional<std::string_view> reason() const { return params.get("reason"); }
    std::optional<uint32_t> retryAfter() const;
    std::string toString() const;
};
Expected<SubscriptionState> parseSubscriptionState(std::string_view text);

// Session-Expires (RFC 4028): the session interval in seconds (never 0) and its parameters.
struct SessionExpires {
    uint32_t interval = 0;
    Params params;
    // "uac", "uas" (lower case), or "" when the parameter is absent.
    std::string refresher() const;
};
Expected<SessionExpires> parseSessionExpires(std::string_view text);

// Replaces (RFC 3891): the Call-ID of a dialog and its to-tag, from-tag and early-only parameters.
struct ReplacesHeader {
    std::string callId; // as written: Call-IDs compare case-sensitively
    Params params;
};
Expected<ReplacesHeader> parseReplacesHeader(std::string_view text);

// Comma-separated tokens (Allow, Supported, Require, Proxy-Require, Unsupported, Allow-Events);
// empty elements are skipped, a non-token element is an error.
Expected<std::vector<std::string>> parseTokenList(std::string_view text);

} // namespace zadi::sip
