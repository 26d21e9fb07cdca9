/*
 * Splits URI text into decoded fields, writes the fields back with escapes, and compares two
 * results. parseUri checks the scheme and the characters of the whole text, then hands the rest to
 * the SIP or telephone parser or keeps it unparsed. SIP parts and parameters are checked against
 * their own sets of permitted characters before escapes are decoded, and toString encodes with the
 * same sets, so a delimiter inside a value stays escaped. The parsers fill a Uri in place and
 * return an error or nullopt; parseUri discards a half-filled one.
 */
#include "sip/message/uri.h"

#include "sip/message/header_names.h"
#include "sip/message/lexer.h"

namespace zadi::sip {

using namespace detail;

namespace {

constexpr std::string_view kUnreservedMarks = "-_.!~*'()";
// Characters a SIP URI may carry unescaped in each part, beside alphanumerics and marks.
constexpr std::string_view kUserExtra = "&=+$,;?/";
constexpr std::string_view kPasswordExtra = "&=+$,";
constexpr std::string_view kParamExtra = "[]/:&+$";
constexpr std::string_view kHeaderExtra = "[]/?:+$";
constexpr std::string_view kTelExtra = "+-.()*#";

bool isUnreserved(char c) {
    return isAlnum(c) || kUnreservedMarks.find(c) != std::string_view::npos;
}

// An escape is accepted when two hex digits follow the '%': "a%4" fails because i + 2 is 3, the
// size of the text.
bool allowedIn(std::string_view text, std::string_view extra) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%') {
            if (i + 2 >= text.size() || !isHex(text[i + 1]) || !isHex(text[i + 2]))
                return false;
            i += 2;
        } else if (!isUnreserved(c) && extra.find(c) == std::string_view::npos) {
            return false;
        }
    }
    return true;
}

// Checks the raw text first, so "a%40b" passes and yields "a@b" while a bare '@' is refused. The
// check covers the escapes too, so decodePercent does not fail on text that got this far. `what`
// goes into the error message.
Expected<std::string> decodePart(std::string_view text, std::string_view extra,
                                 std::string_view what) {
    if (!allowedIn(text, extra))
        return makeError("invalid character in URI " + std::string(what));
    if (text.find('%') == std::string_view::npos)
        return std::string(text);
    return decodePercent(text);
}

// Parses ";name[=value]" URI parameters (values %-decoded) up to the end of `text`.
std::optional<Error> readUriParams(std::string_view text, Params& out) {
    // The loop relies on text being empty or starting with ';', which the callers ensure. For
    // ";transport=ws;lr" the first round takes "transport=ws" and leaves ";lr"; the second takes
    // "lr", which has no '=', so hasValue stays false.
    while (!text.empty()) {
        // text starts with ';'
        text.remove_prefix(1);
        const std::size_t end = text.find(';');
        const std::string_view item = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end);
        const std::size_t eq = item.find('=');
        auto name = decodePart(item.substr(0, eq), kParamExtra, "parameter");
        if (!name)
            return name.error();
        // Catches ";;", a trailing ';' and ";=x" alike, since each leaves an empty name.
        if (name->empty())
            return makeError("empty URI parameter name");
        Param p;
        p.name = std::move(*name);
        if (eq != std::string_view::npos) {
            auto value = decodePart(item.substr(eq + 1), kParamExtra, "parameter");
            if (!value)
                return value.error();
            p.value = std::move(*value);
            p.hasValue = true;
        }
        out.append(std::move(p));
    }
    return std::nullopt;
}

std::optional<Error> readUriHeaders(std::string_view text,
                                    std::vector<std::pair<std::string, std::string>>& out) {
    // Each item needs a name and an '=', though the value may be empty. A lone '?' or a trailing
    // '&' leaves an empty item and is refused: "a=1&" fails in its second round.
    while (true) {
        const std::size_t amp = text.find('&');
        const std::string_view item = text.substr(0, amp);
        const std::size_t eq = item.find('=');
        if (eq == std::string_view::npos || eq == 0)
            return makeError("malformed URI header");
        auto name = decodePart(item.substr(0, eq), kHeaderExtra, "header");
        auto value = decodePart(item.substr(eq + 1), kHeaderExtra, "header");
        if (!name)
            return name.error();
        if (!value)
            return value.error();
        out.emplace_back(std::move(*name), std::move(*value));
        if (amp == std::string_view::npos)
            return std::nullopt;
        text = text.substr(amp + 1);
    }
}

// Takes the text after the scheme apart from left to right. '@' is sought first because the user
// part may hold bare ';' and '?', which would otherwise look like the start of parameters or
// headers.
std::optional<Error> parseSipUri(Uri& uri, std::string_view rest) {
    const std::size_t at = rest.find('@');
    std::string_view hostPart = rest;
    if (at != std::string_view::npos) {
        const std::string_view userinfo = rest.substr(0, at);
        hostPart = rest.substr(at + 1);
        // The first ':' ends the user name, so a user containing one has to write it as %3A.
        // "alice:@host" sets hasPassword with an empty password, and toString writes the ':' back.
        const std::size_t colon = userinfo.find(':');
        auto user = decodePart(userinfo.substr(0, colon), kUserExtra, "user");
        if (!user)
            return user.error();
        if (user->empty())
            return makeError("empty user in URI");
        uri.user = std::move(*user);
        if (colon != std::string_view::npos) {
            auto password = decodePart(userinfo.substr(colon + 1), kPasswordExtra, "password");
            if (!password)
                return password.error();
            uri.password = std::move(*password);
            uri.hasPassword = true;
        }
    }
    // host [":" port], then parameters and headers
    std::size_t hostEnd = 0;
    // Colons inside brackets belong to the address. In "[::1]:5060" the ']' is at 4, hostEnd
    // becomes 5, and the tail ":5060" is left for the port.
    if (!hostPart.empty() && hostPart.front() == '[') {
        hostEnd = hostPart.find(']');
        if (hostEnd == std::string_view::npos)
            return makeError("unterminated IPv6 reference in URI");
        ++hostEnd;
    } else {
        while (hostEnd < hostPart.size() && hostPart[hostEnd] != ':' && hostPart[hostEnd] != ';' &&
               hostPart[hostEnd] != '?')
            ++hostEnd;
    }
    const std::string_view host = hostPart.substr(0, hostEnd);
    if (!isHost(host))
        return makeError("invalid host in URI");
    // Lower case here lets uriEquivalent compare hosts with plain equality.
    uri.host = toLowerCopy(host);
    std::string_view tail = hostPart.substr(hostEnd);
    if (!tail.empty() && tail.front() == ':') {
        std::size_t n = 1;
        while (n < tail.size() && isDigit(tail[n]))
            ++n;
        const auto port = parseNumber(tail.substr(1, n - 1), 65535);
        if (!port)
            return makeError("invalid port in URI");
        uri.port = static_cast<uint16_t>(*port);
        tail = tail.substr(n);
    }
    const std::size_t question = tail.find('?');
    const std::string_view paramText = tail.substr(0, question);
    // Stops text such as ":5060abc" and keeps the rule that readUriParams starts at a ';'.
    if (!paramText.empty() && paramText.front() != ';')
        return makeError("unexpected character after URI host");
    if (auto error = readUriParams(paramText, uri.params))
        return *error;
    if (question != std::string_view::npos)
        if (auto error = readUriHeaders(tail.substr(question + 1), uri.headers))
            return *error;
    return std::nullopt;
}

// The number is stored as written, separators included, and cannot hold escapes because '%' is
// refused. Hex letters pass beside the decimal digits.
std::optional<Error> parseTelUri(Uri& uri, std::string_view rest) {
    const std::size_t semi = rest.find(';');
    const std::string_view number = rest.substr(0, semi);
    if (number.empty())
        return makeError("empty telephone number");
    for (char c : number)
        if (!isHex(c) && kTelExtra.find(c) == std::string_view::npos)
            return makeError("invalid character in telephone number");
    uri.user = std::string(number);
    if (semi != std::string_view::npos)
        if (auto error = readUriParams(rest.substr(semi), uri.params))
            return *error;
    return std::nullopt;
}

// Unlike Params::appendTo, this ignores the quoted flag and escapes the characters that would end
// a value, so "a;b" becomes "a%3Bb".
void appendEncodedParams(std::string& out, const Params& params) {
    for (const Param& p : params.all()) {
        out.push_back(';');
        out += encodePercent(p.name, kParamExtra);
        if (p.hasValue) {
            out.push_back('=');
            out += encodePercent(p.value, kParamExtra);
        }
    }
}

} // namespace

Expected<std::string> decodePercent(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out.push_back(text[i]);
            continue;
        }
        if (i + 2 >= text.size() || !isHex(text[i + 1]) || !isHex(text[i + 2]))
            return makeError("broken %-escape");
        // "%4a" gives 4 * 16 + 10 = 74, the letter 'J'; toLower makes both cases of a hex letter
        // count the same.
        auto hex = [](char c) { return isDigit(c) ? c - '0' : toLower(c) - 'a' + 10; };
        out.push_back(static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2])));
        i += 2;
    }
    return out;
}

std::string encodePercent(std::string_view text, std::string_view allowed) {
    static constexpr char kHexDigits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (isUnreserved(c) || allowed.find(c) != std::string_view::npos) {
            out.push_back(c);
        } else {
            // The unsigned copy keeps both table indexes in 0..15 for bytes above 0x7F: 0xE9
            // becomes "%E9".
            const auto byte = static_cast<unsigned char>(c);
            out.push_back('%');
            out.push_back(kHexDigits[byte >> 4]);
            out.push_back(kHexDigits[byte & 0xF]);
        }
    }
    return out;
}

Expected<Uri> parseUri(std::string_view text) {
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0)
        return makeError("URI without a scheme");
    const std::string_view scheme = text.substr(0, colon);
    if (!isAlpha(scheme.front()))
        return makeError("invalid URI scheme");
    for (char c : scheme)
        if (!isAlnum(c) && c != '+' && c != '-' && c != '.')
            return makeError("invalid URI scheme");
    const std::string_view rest = text.substr(colon + 1);
    if (rest.empty())
        return makeError("empty URI after the scheme");
    for (char c : rest)
        if (static_cast<unsigned char>(c) <= ' ' || c == '<' || c == '>' || c == '"' ||
            static_cast<unsigned char>(c) >= 0x7F)
            return makeError("invalid character in URI");

    Uri uri;
    uri.schemeName = toLowerCopy(scheme);
    if (uri.schemeName == "sip" || uri.schemeName == "sips") {
        uri.scheme = uri.schemeName == "sip" ? Uri::Scheme::Sip : Uri::Scheme::Sips;
        if (auto error = parseSipUri(uri, rest))
            return *error;
        return uri;
    }
    if (uri.schemeName == "tel") {
        uri.scheme = Uri::Scheme::Tel;
        if (auto error = parseTelUri(uri, rest))
            return *error;
        return uri;
    }
    uri.scheme = Uri::Scheme::Other;
    uri.opaque = std::string(rest);
    return uri;
}

std::string Uri::toString() const {
    std::string out = schemeName;
    out.push_back(':');
    // Opaque text and telephone numbers go out as stored, without encoding; SIP and SIPS continue
    // below the switch.
    switch (scheme) {
    case Scheme::Other:
        out += opaque;
        return out;
    case Scheme::Tel:
        out += user;
        appendEncodedParams(out, params);
        return out;
    case Scheme::Sip:
    case Scheme::Sips:
        break;
    }
    // An empty user drops the password and the '@' as well.
    if (!user.empty()) {
        out += encodePercent(user, kUserExtra);
        if (hasPassword) {
            out.push_back(':');
            out += encodePercent(password, kPasswordExtra);
        }
        out.push_back('@');
    }
    out += host;
    if (port) {
        out.push_back(':');
        out += std::to_string(*port);
    }
    appendEncodedParams(out, params);
    // '=' and '&' are not in the permitted set, so they are escaped inside names and values, and
    // readUriHeaders splits the result at the same places.
    for (std::size_t i = 0; i < headers.size(); ++i) {
        out.push_back(i == 0 ? '?' : '&');
        out += encodePercent(headers[i].first, "[]/?:+$");
        out.push_back('=');
        out += encodePercent(headers[i].second, "[]/?:+$");
    }
    return out;
}

// Compares the stored fields, so both sides should come from parseUri, which has already lowered
// the scheme and host and decoded the escapes: a user written "%61lice" equals "alice". A SIP URI
// does not match a SIPS one.
bool uriEquivalent(const Uri& a, const Uri& b) {
    if (a.schemeName != b.schemeName)
        return false;
    if (a.scheme == Uri::Scheme::Other)
        return a.opaque == b.opaque;
    if (a.scheme == Uri::Scheme::Tel) {
        // Visual separators are ignored: "+1-555-0100" and "+15550100" compare equal.
        auto digits = [](std::string_view n) {
            std::string out;
            for (char c : n)
                if (c != '-' && c != '.' && c != '(' && c != ')')
                    out.push_back(toLower(c));
            return out;
        };
        if (digits(a.user) != digits(b.user))
            return false;
    } else {
        // An absent port differs from a written one, even 5060.
        if (a.user != b.user || a.hasPassword != b.hasPassword || a.password != b.password ||
            a.host != b.host || a.port != b.port)
            return false;
    }
    // Parameters present in both must agree; these must be in both or in neither.
    constexpr std::string_view kMustMatch[] = {"user", "ttl", "method", "maddr", "transport"};
    for (std::string_view name : kMustMatch)
        if (a.params.has(name) != b.params.has(name))
            return false;
    // A parameter found in just one URI, outside the list above, is ignored: ";lr" against no
    // parameters still matches.
    for (const Param& p : a.params.all())
        if (const Param* q = b.params.find(p.name))
            if (!equalsIgnoreCase(p.value, q->value))
                return false;
    if (a.headers.size() != b.headers.size())
        return false;
    // Order does not matter here; names ignore case but values must match exactly.
    for (const auto& [name, value] : a.headers) {
        bool found = false;
        for (const auto& [otherName, otherValue] : b.headers)
            found = found || (equalsIgnoreCase(name, otherName) && value == otherValue);
        if (!found)
            return false;
    }
    return true;
}

} // namespace zadi::sip
