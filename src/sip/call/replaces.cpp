/*
 * Converts a ReplacesInfo to and from the plain Replaces header value, and embeds that value
 * percent-encoded in a Refer-To URI.
 */
#include "sip/call/replaces.h"

#include "sip/message/header_values.h"
#include "sip/message/uri.h"

namespace zadi::sip {

std::string encodeUriComponent(std::string_view text) {
    return encodePercent(text, {});
}

std::string referToValue(const std::string& target, const std::optional<ReplacesInfo>& replaces) {
    if (!replaces)
        return "<" + target + ">";
    // Encoding keeps the value's separators from being read as URI syntax: abc;to-tag=1;from-tag=2
    // becomes abc%3Bto-tag%3D1%3Bfrom-tag%3D2.
    return "<" + target + "?Replaces=" + encodeUriComponent(replacesValue(*replaces)) + ">";
}

std::string replacesValue(const ReplacesInfo& info) {
    return info.callId + ";to-tag=" + info.toTag + ";from-tag=" + info.fromTag;
}

std::optional<ReplacesInfo> parseReplaces(std::string_view value) {
    auto header = parseReplacesHeader(value);
    if (!header)
        return std::nullopt;
    ReplacesInfo info{header->callId, std::string(header->params.get("to-tag").value_or("")),
                      std::string(header->params.get("from-tag").value_or("")),
                      header->params.has("early-only")};
    // A missing tag was turned into "" above, so absent and empty tags are both rejected here.
    if (info.toTag.empty() || info.fromTag.empty())
        return std::nullopt;
    return info;
}

} // namespace zadi::sip
