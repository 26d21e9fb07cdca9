/*
 * Turns the text of single header values into small structs and writes some of them back. The
 * parsers share one pattern: trim, scan a leading part by character class, then hand the rest to
 * readParams, which must consume it to the end. The first violation ends the parse with an Error,
 * so a caller gets a complete value or none. Accessors that read a number from a parameter parse
 * it on each call, since Params holds only text.
 */
#include "sip/message/header_values.h"

#include "sip/message/header_names.h"
#include "sip/message/lexer.h"

#include <limits>

namespace zadi::sip {

using namespace detail;

namespace {

// A token, then optional white space and parameters.
std::optional<Error> readTokenAndParams(std::string_view text, std::string& token, Params& params,
                                        std::string_view what) {
    text = trim(text);
    std::size_t n = 0;
    while (n < text.size() && isTokenChar(text[n]))
        ++n;
    // At least one token character is needed, so an empty value or one starting with ';' is
    // refused before any parameter is read.
    if (n == 0)
        return makeError("malformed " + std::string(what));
    token = toLowerCopy(text.substr(0, n));
    // Whatever follows the token must be blank or start with ';': "active;expires=600" passes,
    // while "active now" fails in readParams.
    return readParams(text.substr(n), params, what);
}

// An absent parameter and one that is no number both give nullopt; a caller cannot tell them apart
// here.
std::optional<uint32_t> deltaParam(const Params& params, std::string_view name) {
    const auto value = params.get(name);
    if (!value)
        return std::nullopt;
    auto seconds = parseDeltaSeconds(*value);
    if (!seconds)
        return std::nullopt;
    return *seconds;
}

} // namespace

std::string CSeq::toString() const {
    return std::to_string(number) + ' ' + method;
}

Expected<CSeq> parseCSeq(std::string_view text) {
    text = trim(text);
    std::size_t n = 0;
    while (n < text.size() && isDigit(text[n]))
        ++n;
    // With no leading digit the slice is empty and parseNumber refuses it. The bound is 2**31 - 1,
    // so 2147483647 passes and 2147483648 does not.
    const auto number = parseNumber(text.substr(0, n), 0x7FFFFFFF);
    if (!number)
        return makeError("invalid CSeq number");
    // White space must separate number and method: "4711" and "4711INVITE" both stop here.
    if (n == text.size() || !isWs(text[n]))
        return makeError("malformed CSeq");
    const std::string_view method = trim(text.substr(n));
    if (!isToken(method))
        return makeError("invalid CSeq method");
    // The method keeps its case, because validate() in message.cpp compares it exactly with the
    // request's method.
    return CSeq{static_cast<uint32_t>(*number), std::string(method)};
}

bool MediaType::is(std::string_view t, std::string_view s) const {
    return equalsIgnoreCase(type, t) && equalsIgnoreCase(subtype, s);
}

std::string MediaType::toString() const {
    std::string out = type + '/' + subtype;
    params.appendTo(out);
    return out;
}

Expected<MediaType> parseMediaType(std::string_view text) {
    text = trim(text);
    const std::size_t slash = text.find('/');
    if (slash == std::string_view::npos)
        return makeError("malformed media type");
    const std::string_view type = trim(text.substr(0, slash));
    // White space around the slash is tolerated, so "text / plain" reads as "text/plain".
    std::string_view rest = trimLeft(text.substr(slash + 1));
    std::size_t n = 0;
    while (n < rest.size() && isTokenChar(rest[n]))
        ++n;
    const std::string_view subtype = rest.substr(0, n);
    if (!isToken(type) || subtype.empty())
        return makeError("malformed media type");
    MediaType media;
    media.type = toLowerCopy(type);
    media.subtype = toLowerCopy(subtype);
    if (auto error = readParams(rest.substr(n), media.params, "media type"))
        return *error;
    return media;
}

Expected<uint32_t> parseDeltaSeconds(std::string_view text) {
    text = trim(text);
    if (text.empty())
        return makeError("empty delta-seconds");
    uint64_t value = 0;
    for (char c : text) {
        if (!isDigit(c))
            return makeError("invalid delta-seconds");
        // Clamping at every digit keeps the 64-bit product far from overflow: "4294967296" becomes
        // 4294967295, and further digits leave it there. The loop still runs to the end, so a
        // letter after an overlarge number is refused.
        value = std::min<uint64_t>(value * 10 + static_cast<uint64_t>(c - '0'),
                                   std::numeric_limits<uint32_t>::max());
    }
    return static_cast<uint32_t>(value);
}

std::string EventHeader::toString() const {
    std::string out = package;
    params.appendTo(out);
    return out;
}

Expected<EventHeader> parseEvent(std::string_view text) {
    EventHeader event;
    if (auto error = readTokenAndParams(text, event.package, event.params, "Event"))
        return *error;
    return event;
}

std::string SessionExpires::refresher() const {
    return toLowerCopy(params.get("refresher").value_or(""));
}

Expected<SessionExpires> parseSessionExpires(std::string_view text) {
    std::string interval;
    SessionExpires out;
    if (auto error = readTokenAndParams(text, interval, out.params, "Session-Expires"))
        return *error;
    auto seconds = parseDeltaSeconds(interval);
    // The interval is read as a token first, so "1800;refresher=uac" gives 1800 and "90x" passes
    // the token scan but fails here. Zero is refused too.
    if (!seconds || *seconds == 0)
        return makeError("malformed Session-Expires interval");
    out.interval = *seconds;
    return out;
}

Expected<ReplacesHeader> parseReplacesHeader(std::string_view text) {
    text = trim(text);
    const auto semicolon = text.find(';');
    ReplacesHeader out;
    // Without a semicolon the position is npos and substr takes the whole text as the Call-ID.
    out.callId = std::string(trim(text.substr(0, semicolon)));
    if (out.callId.empty())
        return makeError("Replaces without Call-ID");
    if (semicolon != std::string_view::npos)
        if (auto error = readParams(text.substr(semicolon), out.params, "Replaces"))
            return *error;
    return out;
}

std::optional<uint32_t> SubscriptionState::expires() const {
    return deltaParam(params, "expires");
}

std::optional<uint32_t> SubscriptionState::retryAfter() const {
    return deltaParam(params, "retry-after");
}

std::string SubscriptionState::toString() const {
    std::string out = state;
    params.appendTo(out);
    return out;
}

Expected<SubscriptionState> parseSubscriptionState(std::string_view text) {
    SubscriptionState state;
    if (auto error = readTokenAndParams(text, state.state, state.params, "Subscription-State"))
        return *error;
    // A bad or empty expires value refuses the whole header, while a bad retry-after is let
    // through and shows up only as nullopt from retryAfter().
    if (const Param* p = state.params.find("expires"); p && !parseDeltaSeconds(p->value))
        return makeError("invalid Subscription-State expires");
    return state;
}

Expected<std::vector<std::string>> parseTokenList(std::string_view text) {
    std::vector<std::string> out;
    for (std::string_view element : splitList(text)) {
        // splitList gives one empty element for empty text, so an empty header value yields an
        // empty list and no error.
        if (element.empty())
            continue;
        if (!isToken(element))
            return makeError("invalid list element " + quotedExcerpt(element));
        out.emplace_back(element);
    }
    return out;
}

} // namespace zadi::sip
