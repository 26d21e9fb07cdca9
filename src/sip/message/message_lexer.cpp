/*
 * Cuts one received message into views over the caller's bytes and copies only when a folded value
 * is flattened. The lexer walks forward with one position: leading blank lines, start line,
 * headers, then the remainder after the empty line. The bytes must outlive the result. On error
 * the output may be partly filled.
 */
#include "sip/message/message_lexer.h"

#include "sip/message/lexer.h"

#include <cstring>

namespace zadi::sip::detail {

std::optional<Error> lexMessage(std::string_view data, LexedMessage& out) {
    // Empty lines before the start line are keep-alives, not part of the message.
    std::size_t pos = 0;
    while (pos < data.size() && (data[pos] == '\r' || data[pos] == '\n'))
        ++pos;
    if (pos == data.size())
        return makeError("empty message");

    // Accepts CRLF or a lone LF and strips one CR. A last line without LF runs to the end of the
    // data, which also ends the loop below.
    auto nextLine = [&](std::string_view& line) {
        const std::size_t eol = data.find('\n', pos);
        const std::size_t end = eol == std::string_view::npos ? data.size() : eol;
        line = data.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        pos = eol == std::string_view::npos ? data.size() : eol + 1;
    };

    nextLine(out.startLine);
    out.headers.reserve(16);
    while (pos < data.size()) {
        std::string_view line;
        nextLine(line);
        if (line.empty()) {
            out.rest = data.substr(pos);
            return std::nullopt;
        }
        if (std::memchr(line.data(), '\r', line.size()) != nullptr)
            return makeError("bare CR inside a header line");
        // A line holding only blanks lands here too, so it continues a header and does not end the
        // header section.
        if (isWs(line.front())) {
            if (out.headers.empty())
                return makeError("continuation line before the first header");
            RawHeader& last = out.headers.back();
            const char* begin = last.value.data();
            // Works because both views point into the same buffer: the value is stretched to the
            // end of this line, line break included.
            last.value = std::string_view(
                begin, static_cast<std::size_t>(line.data() + line.size() - begin));
            last.folded = true;
            continue;
        }
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos)
            return makeError("header line without ':'");
        std::string_view name = line.substr(0, colon);
        while (!name.empty() && isWs(name.back()))
            name.remove_suffix(1);
        if (!isToken(name))
            return makeError("invalid header name " + quotedExcerpt(line.substr(0, colon)));
        out.headers.push_back(RawHeader{name, line.substr(colon + 1), false});
    }
    // No empty line: a message without body (tolerated, some peers omit it).
    return std::nullopt;
}

std::string unfold(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        // Example: "a \r\n\t b" drops the blank after a, skips to b and yields "a b".
        if (c == '\r' || c == '\n') {
            while (!out.empty() && isWs(out.back()))
                out.pop_back();
            while (i + 1 < value.size() &&
                   (value[i + 1] == '\r' || value[i + 1] == '\n' || isWs(value[i + 1])))
                ++i;
            out.push_back(' ');
        } else {
            out.push_back(c);
        }
    }
    return std::string(trim(out));
}

} // namespace zadi::sip::detail
