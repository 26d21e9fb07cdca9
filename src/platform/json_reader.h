#pragma once
// The one way the phone reads a JSON text that came from outside (the network, a file, the
// clipboard, the preferences store): a text that passes a limit on its size, its nesting or the
// members of one object is refused while it is read, so no value the rest of the program walks,
// copies or destroys is deeper or wider than the limits allow.

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace zadi::platform {

struct JsonLimits {
    std::size_t maxBytes;
    // Arrays and objects inside one another; a text that is one number or string has depth 0.
    int maxDepth;
    // Members of one object, repeated names counted each time.
    std::size_t maxMembers;
};

namespace json_limits {
// Far deeper and wider than any value the phone reads (a provisioning text is 3 levels deep, a
// stored record 2) and low enough that nothing walking a value can run out of stack.
inline constexpr int depth = 64;
inline constexpr std::size_t members = 256;
// A reply of the gateway API: the body limit of the HTTP client.
inline constexpr JsonLimits reply{1 << 20, depth, members};
// A provisioning text: pasted, scanned, given in a file or sent by the central server.
inline constexpr JsonLimits provisioning{256 << 10, depth, members};
// A record the phone stored itself: accounts, history, contacts, settings, audio choices.
inline constexpr JsonLimits stored{16 << 20, depth, members};
} // namespace json_limits

// The value of `text`, or absent when it is not exactly one JSON value (UTF-8, no comments) or
// passes a limit; `failure` then says why, in one line.
std::optional<nlohmann::ordered_json> readJson(std::string_view text, const JsonLimits& limits,
                                               std::string* failure = nullptr);

} // namespace zadi::platform
