#include "sip/call/session_timer.h"

#include "sip/message/header_values.h"

#include <algorithm>
#include <charconv>

namespace zadi::sip {
namespace {

struct SessionExpires {
    std::uint32_t interval = 0;
    std::string refresher; // "uac", "uas" or ""
};

std::optional<SessionExpires> readSessionExpires(const Message& message) {
    auto value = message.header("Session-Expires");
    if (!value)
        value = message.header("x");
    if (!value)
        return std::nullopt;
    std::string_view text = *value;
    const auto semicolon = text.find(';');
    std::string_view number = text.substr(0, semicolon);
    while (!number.empty() && number.back() == ' ')
        number.remove_suffix(1);
    SessionExpires out;
    auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), out.interval);
    if (error != std::errc() || end != number.data() + number.size() || out.interval == 0)
        return std::nullopt;
    if (semicolon != std::string_view::npos) {
        std::string params(text.substr(semicolon + 1));
        std::transform(params.begin(), params.end(), params.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (params.find("refresher=uac") != std::string::npos)
            out.refresher = "uac";
        else if (params.find("refresher=uas") != std::string::npos)
            out.refresher = "uas";
    }
    return out;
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
    return seconds - std::min<platform::Duration>(std::chrono::seconds(32), seconds / 3);
}

std::optional<SessionTimerTerms> sessionTimerAsCaller(const Message& response) {
    auto expires = readSessionExpires(response);
    if (!expires)
        return std::nullopt;
    SessionTimerTerms terms;
    terms.interval = expires->interval;
    terms.weRefresh = expires->refresher != "uas";
    return terms;
}

std::optional<SessionTimerTerms> sessionTimerAsCallee(const Message& request) {
    auto expires = readSessionExpires(request);
    if (!expires)
        return std::nullopt;
    const bool callerSupports = supportsTimer(request);
    SessionTimerTerms terms;
    terms.interval = expires->interval;
    std::string refresher = expires->refresher;
    if (refresher.empty())
        refresher = callerSupports ? "uac" : "uas";
    terms.weRefresh = refresher == "uas";
    terms.header = std::to_string(terms.interval) + ";refresher=" + refresher;
    terms.requireTimer = callerSupports;
    return terms;
}

} // namespace zadi::sip
