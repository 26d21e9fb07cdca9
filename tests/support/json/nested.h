#pragma once
// JSON texts nested as deep as a test needs: far past the readers' limits, or just at them.

#include <string>
#include <string_view>

namespace zadi::test {

// `depth` times `open`, then `inner`, then `depth` times `close`.
inline std::string nested(std::string_view open, std::string_view close, int depth,
                          std::string_view inner = "1") {
    std::string text;
    text.reserve((open.size() + close.size()) * std::size_t(depth) + inner.size());
    for (int i = 0; i < depth; ++i)
        text += open;
    text += inner;
    for (int i = 0; i < depth; ++i)
        text += close;
    return text;
}

} // namespace zadi::test
