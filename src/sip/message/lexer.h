#pragma once
// Character classes and small scanners shared by the SIP parsers: white space, tokens, quoted
// strings, comma-separated lists and ";name=value" parameters. Internal to the library.

#include "sip/message/expected.h"
#include "sip/message/params.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zadi::sip::detail {

inline bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
inline bool isAlpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
inline bool isAlnum(char c) {
    return isDigit(c) || isAlpha(c);
}
inline bool isHex(char c) {
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
inline bool isWs(char c) {
    return c == ' ' || c == '\t';
}
inline char toLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}
inline char toUpper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}

// Character classes by byte value: bit 1 token, bit 2 word.
enum : unsigned char { kTokenClass = 1, kWordClass = 2 };

constexpr std::array<unsigned char, 256> makeCharClasses() {
    std::array<unsigned char, 256> table{};
    for (int c = 1; c < 256; ++c) {
        const auto ch = static_cast<char>(c);
        const bool alnum =
            (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (alnum || std::string_view("-.!%*_+`'~").find(ch) != std::string_view::npos)
            table[static_cast<std::size_t>(c)] = kTokenClass | kWordClass;
        else if (std::string_view("()<>:\\\"/[]?{}").find(ch) != std::string_view::npos)
            table[static_cast<std::size_t>(c)] = kWordClass;
    }
    return table;
}

inline constexpr std::array<unsigned char, 256> kCharClasses = makeCharClasses();

// token = 1*(alphanum / "-" / "." / "!" / "%" / "*" / "_" / "+" / "`" / "'" / "~")
inline bool isTokenChar(char c) {
    return kCharClasses[static_cast<unsigned char>(c)] & kTokenClass;
}
bool isToken(std::string_view s);
// word: token characters plus ( ) < > : \ " / [ ] ? { } (used by Call-ID).
inline bool isWordChar(char c) {
    return kCharClasses[static_cast<unsigned char>(c)] & kWordClass;
}

std::string_view trim(std::string_view s);
std::string_view trimLeft(std::string_view s);
std::string toLowerCopy(std::string_view s);

// Splits at commas outside quoted strings and <...>, trimming each element. Empty elements are
// kept so that callers can refuse them where the grammar does.
std::vector<std::string_view> splitList(std::string_view s);

// Reads a quoted string at the start of `text` (which starts with '"'), decoding quoted pairs,
// and moves `text` past the closing quote.
Expected<std::string> readQuoted(std::string_view& text);
// Writes `value` as a quoted string.
void appendQuoted(std::string& out, std::string_view value);

// Reads header parameters "*( SEMI name [ EQUAL value ] )" with optional white space around
// ";" and "=", up to the end of `text`. Values are tokens, hosts (IPv6 too) or quoted strings.
std::optional<Error> readParams(std::string_view text, Params& out, std::string_view what);

// Decimal digits only, with an upper bound; leading zeros allowed.
std::optional<uint64_t> parseNumber(std::string_view s, uint64_t max);

// host = hostname / IPv4address / "[" IPv6 "]" (checked loosely: the right characters).
bool isHost(std::string_view s);

} // namespace zadi::sip::detail
