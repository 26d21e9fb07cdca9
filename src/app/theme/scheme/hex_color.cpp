/*
 * Converts between a 32-bit ARGB value and its hexadecimal text; parsing sets alpha to FF, and
 * formatting starts at bit 20, so it never reads alpha.
 */
#include "app/theme/scheme/hex_color.h"

#include <charconv>

namespace zadi::app::theme {

std::optional<std::uint32_t> parseHexRgb(std::string_view text) {
    if (text.starts_with('#'))
        text.remove_prefix(1);
    if (text.size() != 6)
        return std::nullopt;
    std::uint32_t rgb = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), rgb, 16);
    // from_chars stops without an error at the first character that is no digit: "12G456" gives
    // 0x12, and only the end check rejects it.
    if (error != std::errc{} || end != text.data() + text.size())
        return std::nullopt;
    return 0xFF000000u | rgb;
}

std::string formatHexRgb(std::uint32_t argb) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text = "#";
    for (int shift = 20; shift >= 0; shift -= 4)
        text += kDigits[(argb >> shift) & 0xF];
    return text;
}

} // namespace zadi::app::theme
