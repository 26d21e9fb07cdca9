#pragma once
// The methods this user agent takes, in the order its Allow headers list them: in a call's
// INVITE and answers, and in the answer to OPTIONS or to a method it refuses.

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace zadi::sip {

inline constexpr std::array<std::string_view, 10> kAllowedMethods{
    "INVITE", "ACK", "CANCEL", "BYE", "REFER", "UPDATE", "INFO", "MESSAGE", "NOTIFY", "OPTIONS"};

// "INVITE, ACK, …" followed by `more`, for an Allow header.
inline std::string allowHeaderValue(const std::vector<std::string>& more = {}) {
    std::string out;
    const auto add = [&out](std::string_view method) {
        out.append(out.empty() ? "" : ", ").append(method);
    };
    for (const std::string_view method : kAllowedMethods)
        add(method);
    for (const std::string& method : more)
        add(method);
    return out;
}

} // namespace zadi::sip
