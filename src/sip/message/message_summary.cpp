/*
 * Turns the text body of a message-waiting notification into a MessageSummary, or into an Error
 * that says why it was refused. parseMessageSummary walks the body line by line and passes the
 * values it needs to readCounts and usableAccount. readCount and skip take their view by reference
 * and consume what they match, so the order of the calls in readCounts is the grammar itself. No
 * state outlives a call.
 */
#include "sip/message/message_summary.h"

#include <algorithm>
#include <cctype>

namespace zadi::sip {
namespace {

std::string_view trim(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

bool equalsNoCase(std::string_view a, std::string_view b) {
    // The sizes must be compared first: std::equal reads as many characters from `b` as `a` has.
    // The casts matter because std::tolower is undefined for negative char values.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && equalsNoCase(text.substr(0, prefix.size()), prefix);
}

// One msg-count; reads at most nine digits and clamps the value.
std::optional<std::uint32_t> readCount(std::string_view& text) {
    text = trim(text);
    std::size_t digits = 0;
    std::uint64_t value = 0;
    while (digits < text.size() && std::isdigit(static_cast<unsigned char>(text[digits]))) {
        // Refuses a tenth digit instead of clamping it, leading zeros included: "999999999" is
        // read and then limited to kMaxMessageCount, "1000000000" gives nullopt.
        if (digits == 9)
            return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(text[digits] - '0');
        ++digits;
    }
    if (digits == 0)
        return std::nullopt;
    text.remove_prefix(digits);
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(value, kMaxMessageCount));
}

// Blanks before the expected character are dropped, so "2 / 8" reads like "2/8". They are gone
// from `text` even when the result is false.
bool skip(std::string_view& text, char expected) {
    text = trim(text);
    if (text.empty() || text.front() != expected)
        return false;
    text.remove_prefix(1);
    return true;
}

// newmsgs "/" oldmsgs [ "(" new-urgentmsgs "/" old-urgentmsgs ")" ]
std::optional<MessageCounts> readCounts(std::string_view text) {
    MessageCounts counts;
    auto fresh = readCount(text);
    if (!fresh || !skip(text, '/'))
        return std::nullopt;
    auto old = readCount(text);
    if (!old)
        return std::nullopt;
    counts.newMessages = *fresh;
    counts.oldMessages = *old;
    text = trim(text);
    if (text.empty())
        return counts;
    if (!skip(text, '('))
        return std::nullopt;
    auto urgentNew = readCount(text);
    if (!urgentNew || !skip(text, '/'))
        return std::nullopt;
    auto urgentOld = readCount(text);
    // Anything after the closing parenthesis refuses the whole value: "2/8 (0/2) x" gives nullopt,
    // not the counts read so far.
    if (!urgentOld || !skip(text, ')') || !trim(text).empty())
        return std::nullopt;
    counts.urgentNew = *urgentNew;
    counts.urgentOld = *urgentOld;
    return counts;
}

// The mailbox address is dialled later: only one plain URI of a telephony scheme is kept.
std::string usableAccount(std::string_view uri) {
    constexpr std::size_t kMaxAccount = 256;
    if (uri.empty() || uri.size() > kMaxAccount)
        return {};
    if (!startsWithNoCase(uri, "sip:") && !startsWithNoCase(uri, "sips:") &&
        !startsWithNoCase(uri, "tel:"))
        return {};
    const bool plain = std::all_of(uri.begin(), uri.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte > 0x20 && byte < 0x7f && c != '<' && c != '>' && c != '"' && c != ',';
    });
    return plain ? std::string(uri) : std::string();
}

} // namespace

Expected<MessageSummary> parseMessageSummary(std::string_view body) {
    if (body.size() > kMaxMessageSummaryBytes)
        return makeError("message summary larger than " + std::to_string(kMaxMessageSummaryBytes) +
                         " bytes");
    MessageSummary summary;
    bool haveStatus = false;
    std::size_t lines = 0;
    while (!body.empty()) {
        const std::size_t end = body.find('\n');
        const std::string_view line = trim(body.substr(0, end));
        // A last line without a line break has `end` at npos, where `end + 1` would wrap to 0 and
        // the same line would be read again.
        body.remove_prefix(end == std::string_view::npos ? body.size() : end + 1);
        // Blank and unknown lines count towards the limit too.
        if (++lines > kMaxMessageSummaryLines)
            return makeError("message summary with more than " +
                             std::to_string(kMaxMessageSummaryLines) + " lines");
        if (line.empty()) {
            // The optional message headers follow a blank line; none of them is read.
            if (haveStatus)
                break;
            continue;
        }
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos)
            return makeError("message summary line without a colon: " + quotedExcerpt(line));
        const std::string_view name = trim(line.substr(0, colon));
        const std::string_view value = trim(line.substr(colon + 1));
        if (equalsNoCase(name, "Messages-Waiting")) {
            // The first status wins; a repeat is skipped before its value is checked.
            if (haveStatus)
                continue;
            if (equalsNoCase(value, "yes"))
                summary.waiting = true;
            else if (!equalsNoCase(value, "no"))
                return makeError("Messages-Waiting neither yes nor no: " + quotedExcerpt(value));
            haveStatus = true;
        } else if (equalsNoCase(name, "Message-Account")) {
            // An unusable address is no error: the account stays empty and a later Message-Account
            // line may still fill it.
            if (summary.account.empty())
                summary.account = usableAccount(value);
        } else if (equalsNoCase(name, "Voice-Message")) {
            if (summary.voice)
                continue;
            auto counts = readCounts(value);
            if (!counts)
                return makeError("unreadable Voice-Message counts: " + quotedExcerpt(value));
            summary.voice = *counts;
        }
    }
    // An empty body ends here as well. The status may come after the account or the counts, so its
    // absence is known only after the loop.
    if (!haveStatus)
        return makeError("message summary without Messages-Waiting");
    return summary;
}

} // namespace zadi::sip
