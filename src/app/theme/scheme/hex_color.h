#pragma once
// The "#RRGGBB" text form of an opaque colour.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zadi::app::theme {

// Exactly six hexadecimal digits (either case), optionally after one "#"; the colour is opaque.
std::optional<std::uint32_t> parseHexRgb(std::string_view text);

// "#RRGGBB" in upper case; alpha is dropped.
std::string formatHexRgb(std::uint32_t argb);

} // namespace zadi::app::theme
