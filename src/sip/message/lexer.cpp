/*
 * Scans header text for the parsers of this library. Most functions work on views and copy
 * nothing, so their results last only as long as the input. readQuoted and readParams decode into
 * new strings, because escapes may have to be removed. readParams uses the other scanners to walk
 * a parameter list, taking one parameter per turn and cutting it from the front of its text until
 * nothing is left.
 */
#include "sip/message/lexer.h"

namespace zadi::sip::detail {

bool isToken(std::string_view s) {
    if (s.empty())
        return false;
    for (char c : s)
        if (!isTokenChar(c))
            return false;
    return true;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && isWs(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isWs(s.back()))
        s.remove_suffix(1);
    return s;
}

std::string_view trimLeft(std::string_view s) {
    while (!s.empty() && isWs(s.front()))
        s.remove_prefix(1);
    return s;
}

std::string toLowerCopy(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = toLower(c);
    return out;
}

std::vector<std::string_view> splitList(std::string_view s) {
    std::vector<std::string_view> out;
    bool inQuotes = false;
    // Angle brackets shield commas inside a URI: "<sip:a,b>, <sip:c>" gives two elements, not
    // three. Quotes are tested before brackets, so a '<' inside a quoted display name does not
    // count.
    bool inAngle = false;
    std::size_t start = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (inQuotes) {
            // A backslash skips the character after it, so an escaped quote does not end the
            // quoted string.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inQuotes = false;
        } else if (c == '"') {
            inQuotes = true;
        } else if (c == '<') {
            inAngle = true;
        } else if (c == '>') {
            inAngle = false;
        } else if (c == ',' && !inAngle) {
            out.push_back(trim(s.substr(start, i - start)));
            start = i + 1;
        }
    }
    // The last element is pushed even when empty, so the result has at least one entry and "a,"
    // gives "a" and "".
    out.push_back(trim(s.substr(start)));
    return out;
}

Expected<std::string> readQuoted(std::string_view& text) {
    std::string value;
    // Starts at 1 because the caller has already seen the opening quote at 0. `text` moves only on
    // success; after an error it still starts at that quote.
    for (std::size_t i = 1; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            text.remove_prefix(i + 1);
            return value;
        }
        if (c == '\\') {
            // A backslash as the last character has nothing to escape and ends as an unterminated
            // string.
            if (i + 1 >= text.size())
                break;
            const char next = text[++i];
            if (next == '\r' || next == '\n')
                return makeError("line break escaped in a quoted string");
            value.push_back(next);
        } else if (c == '\r' || c == '\n') {
            return makeError("line break in a quoted string");
        } else {
            value.push_back(c);
        }
    }
    return makeError("unterminated quoted string");
}

void appendQuoted(std::string& out, std::string_view value) {
    out.push_back('"');
    for (char c : value) {
        // Escapes the two characters that readQuoted treats specially, so a value a"b is written
        // as "a\"b" and reads back unchanged.
        if (c == '"' || c == '\\')
            out.push_back('\\');
        out.push_back(c);
    }
    out.push_back('"');
}

namespace {

// Colon and square brackets are no token characters, but an unquoted IPv6 address such as
// [2001:db8::1] needs them.
bool isParamValueChar(char c) {
    return isTokenChar(c) || c == ':' || c == '[' || c == ']';
}

} // namespace

std::optional<Error> readParams(std::string_view text, Params& out, std::string_view what) {
    auto fail = [&](std::string_view why) {
        return makeError("malformed " + std::string(what) + " parameter: " + std::string(why));
    };
    text = trimLeft(text);
    while (!text.empty()) {
        // Also catches leftovers of the previous parameter: in "a=1 b=2" the scan of the value
        // stops at the space, and the next turn finds 'b' where ';' must stand.
        if (text.front() != ';')
            return fail("expected ';'");
        text = trimLeft(text.substr(1));
        std::size_t n = 0;
        while (n < text.size() && isTokenChar(text[n]))
            ++n;
        if (n == 0)
            return fail("empty name");
        Param p;
        p.name = std::string(text.substr(0, n));
        text = trimLeft(text.substr(n));
        if (!text.empty() && text.front() == '=') {
            text = trimLeft(text.substr(1));
            // Set apart from the value so that "lr" and "x=\"\"" stay different, though both have
            // an empty value.
            p.hasValue = true;
            if (!text.empty() && text.front() == '"') {
                auto quoted = readQuoted(text);
                if (!quoted)
                    return fail(quoted.error().reason);
                p.value = std::move(*quoted);
                p.quoted = true;
            } else {
                std::size_t v = 0;
                while (v < text.size() && isParamValueChar(text[v]))
                    ++v;
                if (v == 0)
                    return fail("empty value of " + p.name);
                p.value = std::string(text.substr(0, v));
                text = text.substr(v);
            }
            text = trimLeft(text);
        }
        // Parameters are appended as they are read, so after an error `out` still holds those
        // before the bad one; callers here drop it then.
        out.append(std::move(p));
    }
    return std::nullopt;
}

std::optional<uint64_t> parseNumber(std::string_view s, uint64_t max) {
    if (s.empty())
        return std::nullopt;
    uint64_t value = 0;
    for (char c : s) {
        if (!isDigit(c))
            return std::nullopt;
        value = value * 10 + static_cast<uint64_t>(c - '0');
        // Checked after each digit, so the value never exceeds `max` before the next
        // multiplication. `max` must leave room for one more digit in 64 bits; the bounds passed
        // in these sources reach at most 0xFFFFFFFF.
        if (value > max)
            return std::nullopt;
    }
    return value;
}

bool isHost(std::string_view s) {
    if (s.empty())
        return false;
    if (s.front() == '[') {
        // Three characters are the least for brackets with something between them, so "[]" is
        // refused.
        if (s.size() < 3 || s.back() != ']')
            return false;
        for (char c : s.substr(1, s.size() - 2))
            if (!isHex(c) && c != ':' && c != '.')
                return false;
        return true;
    }
    for (char c : s)
        if (!isAlnum(c) && c != '-' && c != '.')
            return false;
    return true;
}

} // namespace zadi::sip::detail
