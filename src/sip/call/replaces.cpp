#include "sip/call/replaces.h"

#include <cctype>

namespace zadi::sip {
namespace {

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

} // namespace

std::string encodeUriComponent(std::string_view text) {
    static constexpr std::string_view kKept = "-_.!~*'()";
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) || kKept.find(c) != std::string_view::npos) {
            out += c;
        } else {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 0x0F];
        }
    }
    return out;
}

std::string referToValue(const std::string& target, const std::optional<ReplacesInfo>& replaces) {
    if (!replaces)
        return "<" + target + ">";
    const std::string value =
        replaces->callId + ";to-tag=" + replaces->toTag + ";from-tag=" + replaces->fromTag;
    return "<" + target + "?Replaces=" + encodeUriComponent(value) + ">";
}

std::optional<ReplacesInfo> parseReplaces(std::string_view value) {
    const auto semicolon = value.find(';');
    if (semicolon == std::string_view::npos)
        return std::nullopt;
    ReplacesInfo info;
    info.callId = std::string(trimmed(value.substr(0, semicolon)));
    std::string_view rest = value.substr(semicolon);
    while (!rest.empty()) {
        rest.remove_prefix(1);
        const auto next = rest.find(';');
        const std::string_view item = trimmed(rest.substr(0, next));
        rest = next == std::string_view::npos ? std::string_view() : rest.substr(next);
        const auto equals = item.find('=');
        if (equals == std::string_view::npos)
            continue;
        std::string name(trimmed(item.substr(0, equals)));
        for (char& c : name)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const std::string_view v = trimmed(item.substr(equals + 1));
        if (name == "to-tag")
            info.toTag = std::string(v);
        else if (name == "from-tag")
            info.fromTag = std::string(v);
    }
    if (info.callId.empty() || info.toTag.empty() || info.fromTag.empty())
        return std::nullopt;
    return info;
}

} // namespace zadi::sip
