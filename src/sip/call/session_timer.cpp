/*
 * Reads Session-Expires from one message of an INVITE exchange and settles the interval and which
 * side refreshes. As caller we take the terms as the response states them; as callee we choose a
 * refresher when the request names none and write the header for our answer. A header that is
 * missing or can't be parsed gives no terms.
 */
#include "sip/call/session_timer.h"

#include "sip/message/header_values.h"

#include <algorithm>

namespace zadi::sip {
namespace {

std::optional<SessionExpires> readSessionExpires(const Message& message) {
    auto value = message.header("Session-Expires");
    if (!value)
        return std::nullopt;
    auto parsed = parseSessionExpires(*value);
    if (!parsed)
        return std::nullopt;
    return *parsed;
}

bool supportsTimer(const Message& message) {
    for (auto list : {message.headerValues("Supported"), message.headerValues("Require")})
        for (auto token : list)
            if (token == "timer")
                return true;
    return false;
}

} // namespace

platform::Duration SessionTimerTerms::deadline() const {
    const auto seconds = std::chrono::seconds(interval);
    if (weRefresh)
        return seconds / 2;
    // The third is the smaller margin up to 96 s, and 32 s beyond that: 90 s gives 60 s, 1800 s
    // gives 1768 s.
    return seconds - std::min<platform::Duration>(std::chrono::seconds(32), seconds / 3);
}

std::optional<SessionTimerTerms> sessionTimerAsCaller(const Message& response) {
    auto expires = readSessionExpires(response);
    if (!expires)
        return std::nullopt;
    SessionTimerTerms terms;
    terms.interval = expires->interval;
    // We are the uac here, so a response that names no refresher also leaves the refreshing to us.
    terms.weRefresh = expires->refresher() != "uas";
    return terms;
}

std::optional<SessionTimerTerms> sessionTimerAsCallee(const Message& request) {
    auto expires = readSessionExpires(request);
    if (!expires)
        return std::nullopt;
    const bool callerSupports = supportsTimer(request);
    SessionTimerTerms terms;
    terms.interval = expires->interval;
    std::string refresher = expires->refresher();
    // A caller that doesn't list "timer" can't be counted on to refresh, so the task then falls to
    // us, the uas.
    if (refresher.empty())
        refresher = callerSupports ? "uac" : "uas";
    terms.weRefresh = refresher == "uas";
    terms.header = std::to_string(terms.interval) + ";refresher=" + refresher;
    terms.requireTimer = callerSupports;
    return terms;
}

} // namespace zadi::sip
