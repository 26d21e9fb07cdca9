/*
 * Matches header names through three constant tables: compact letters with their full names, known
 * names in their usual spelling, and headers whose values form comma lists. The lookups that
 * search the last two tables expand a compact letter first, so those tables need full names only.
 * Nothing here copies text: a result is a view either of a table literal or of the caller's own
 * argument, and no state is kept between calls.
 */
#include "sip/message/header_names.h"

#include "sip/message/lexer.h"

namespace zadi::sip {

namespace {

// The letter must be lower case, because expandCompactName lowers its input before comparing.
struct CompactForm {
    char letter;
    std::string_view name;
};

constexpr CompactForm kCompactForms[] = {
    {'a', "Accept-Contact"},
    {'b', "Referred-By"},
    {'c', "Content-Type"},
    {'d', "Request-Disposition"},
    {'e', "Content-Encoding"},
    {'f', "From"},
    {'i', "Call-ID"},
    {'j', "Reject-Contact"},
    {'k', "Supported"},
    {'l', "Content-Length"},
    {'m', "Contact"},
    {'n', "Identity-Info"},
    {'o', "Event"},
    {'r', "Refer-To"},
    {'s', "Subject"},
    {'t', "To"},
    {'u', "Allow-Events"},
    {'v', "Via"},
    {'x', "Session-Expires"},
    {'y', "Identity"},
};

// The spelling matters as well as the name: canonicalHeaderName returns these literals, and
// message.cpp compares its result with == against names such as "Content-Length" and "Call-ID".
constexpr std::string_view kKnownNames[] = {
    "Accept",
    "Accept-Contact",
    "Accept-Encoding",
    "Accept-Language",
    "Alert-Info",
    "Allow",
    "Allow-Events",
    "Authentication-Info",
    "Authorization",
    "Call-ID",
    "Call-Info",
    "Contact",
    "Content-Disposition",
    "Content-Encoding",
    "Content-Language",
    "Content-Length",
    "Content-Type",
    "CSeq",
    "Date",
    "Error-Info",
    "Event",
    "Expires",
    "From",
    "Identity",
    "Identity-Info",
    "In-Reply-To",
    "Max-Forwards",
    "Min-Expires",
    "Min-SE",
    "MIME-Version",
    "Organization",
    "P-Asserted-Identity",
    "Path",
    "Priority",
    "Proxy-Authenticate",
    "Proxy-Authorization",
    "Proxy-Require",
    "RAck",
    "Reason",
    "Record-Route",
    "Refer-To",
    "Referred-By",
    "Reject-Contact",
    "Replaces",
    "Request-Disposition",
    "Require",
    "Retry-After",
    "Route",
    "RSeq",
    "Server",
    "Service-Route",
    "Session-Expires",
    "Subject",
    "Subscription-State",
    "Supported",
    "To",
    "Timestamp",
    "Unsupported",
    "User-Agent",
    "Via",
    "Warning",
    "WWW-Authenticate",
};

// A header listed here has its values split at commas by Message::headerValues, so one whose value
// may hold a plain comma, such as Date, must stay out.
constexpr std::string_view kListHeaders[] = {
    "Accept",        "Accept-Encoding", "Accept-Language",
    "Alert-Info",    "Allow",           "Allow-Events",
    "Call-Info",     "Contact",         "Content-Encoding",
    "Error-Info",    "In-Reply-To",     "Path",
    "Proxy-Require", "Reason",          "Record-Route",
    "Require",       "Route",           "Service-Route",
    "Supported",     "Unsupported",     "Via",
    "Warning",
};

} // namespace

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (detail::toLower(a[i]) != detail::toLower(b[i]))
            return false;
    return true;
}

std::string_view expandCompactName(std::string_view name) {
    if (name.size() != 1)
        return name;
    const char letter = detail::toLower(name[0]);
    for (const CompactForm& form : kCompactForms)
        if (form.letter == letter)
            return form.name;
    return name;
}

bool headerNameEquals(std::string_view a, std::string_view b) {
    // Names of equal length are either both full or both compact, so no table is needed. With
    // different lengths only a one-letter name can still match: "v" and "Via" go through the
    // expansion, while "To" and "From" are refused at once.
    if (a.size() == b.size())
        return equalsIgnoreCase(a, b);
    if (a.size() != 1 && b.size() != 1)
        return false;
    return equalsIgnoreCase(expandCompactName(a), expandCompactName(b));
}

std::string_view canonicalHeaderName(std::string_view name) {
    const std::string_view full = expandCompactName(name);
    for (std::string_view known : kKnownNames)
        if (equalsIgnoreCase(known, full))
            return known;
    // For an unknown name the result still points into the caller's text, so it must not outlive
    // that text.
    return full;
}

bool isListHeader(std::string_view name) {
    const std::string_view full = expandCompactName(name);
    for (std::string_view known : kListHeaders)
        if (equalsIgnoreCase(known, full))
            return true;
    return false;
}

} // namespace zadi::sip
