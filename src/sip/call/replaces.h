#pragma once
// Naming a dialog for an attended transfer (RFC 3891): the Replaces value of an INVITE, and the
// Refer-To of a REFER that carries one.

#include <optional>
#include <string>
#include <string_view>

namespace zadi::sip {

// The dialog a REFER with Replaces names: Call-ID, the tag of its remote side, the tag of its
// local side. Absent tags are "". `earlyOnly`: the dialog may be taken over only before it is
// answered (the early-only flag of a received Replaces; never sent).
struct ReplacesInfo {
    std::string callId;
    std::string toTag;
    std::string fromTag;
    bool earlyOnly = false;
};

// "<target>" or, with `replaces`, "<target?Replaces=R>" where R is Call-ID + ";to-tag=" + to
// tag + ";from-tag=" + from tag, percent-encoded as a URI component.
std::string referToValue(const std::string& target, const std::optional<ReplacesInfo>& replaces);

// Reads a Replaces header value ("callid;to-tag=a;from-tag=b[;early-only]"); nullopt without
// both tags.
std::optional<ReplacesInfo> parseReplaces(std::string_view value);
// The Replaces header value naming `info`'s dialog, as an INVITE carries it.
std::string replacesValue(const ReplacesInfo& info);

// Percent-encoding of a URI component: everything but letters, digits and - _ . ! ~ * ' ( ).
std::string encodeUriComponent(std::string_view text);

} // namespace zadi::sip
