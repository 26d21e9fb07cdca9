/*
 * Writes a dialog's Call-ID and tags into a Refer-To value and reads them back from a Replaces
 * value.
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
    const std::string value =
        replaces->callId + ";to-tag=" + replaces->toTag + ";from-tag=" + replaces->fromTag;
    // Inside the URI a bare ";" or "=" could be read as URI syntax, so "a;to-tag=1;from-tag=2"
    // becomes "a%3Bto-tag%3D1%3Bfrom-tag%3D2".
    return "<" + target + "?Replaces=" + encodeUriComponent(value) + ">";
}

std::optional<ReplacesInfo> parseReplaces(std::string_view value) {
    auto header = parseReplacesHeader(value);
    if (!header)
        return std::nullopt;
    ReplacesInfo info{header->callId, std::string(header->params.get("to-tag").value_or("")),
                      std::string(header->params.get("from-tag").value_or(""))};
    // A missing tag was turned into "" above, so this one test refuses absent and empty tags
    // alike.
    if (info.toTag.empty() || info.fromTag.empty())
        return std::nullopt;
    return info;
}

} // namespace zadi::sip
