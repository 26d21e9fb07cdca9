#pragma once
// Session timers (RFC 4028): what a 2xx or an INVITE says about the interval and who refreshes,
// and when to act on it.

#include "platform/clock.h"
#include "sip/message/message.h"

#include <cstdint>
#include <optional>
#include <string>

namespace zadi::sip {

struct SessionTimerTerms {
    std::uint32_t interval = 0; // seconds
    bool weRefresh = false;
    // The Session-Expires value for our 2xx, and whether the far end must support timers.
    std::string header;
    bool requireTimer = false;

    // When we refresh: half the interval. When the far end does: the interval minus a margin
    // (a third of it, at most 32 s), after which the session is over.
    platform::Duration deadline() const;
};

// The terms of the 2xx to an INVITE we sent; nullopt when it sets no timer.
std::optional<SessionTimerTerms> sessionTimerAsCaller(const Message& response);
// The terms we grant an INVITE or UPDATE we answer; nullopt when it asks for no timer.
std::optional<SessionTimerTerms> sessionTimerAsCallee(const Message& request);

} // namespace zadi::sip
