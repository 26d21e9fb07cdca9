#pragma once
// Splits the bytes of one SIP message into start line, header lines and the rest, without
// judging their contents. Used by the strict parser and by the 400 builder. Internal.

#include "sip/message/expected.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zadi::sip::detail {

struct RawHeader {
    std::string_view name;
    std::string_view value; // may still contain folded line breaks when `folded`
    bool folded = false;
};

struct LexedMessage {
    std::string_view startLine;
    std::vector<RawHeader> headers;
    std::string_view rest; // the bytes after the empty line (empty when there was none)
};

std::optional<Error> lexMessage(std::string_view data, LexedMessage& out);

// A folded value with every line break and the white space around it replaced by one space.
std::string unfold(std::string_view value);

} // namespace zadi::sip::detail
