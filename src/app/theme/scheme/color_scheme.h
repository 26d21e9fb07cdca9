#pragma once
// The Material colour scheme of the "tonal spot" variant at standard contrast, generated from one
// seed colour: every colour role, light or dark, in the canonical role order.

#include <cstdint>
#include <string_view>
#include <vector>

namespace zadi::app::theme {

struct SchemeRole {
    std::string_view name; // "primary", "onPrimary", ..., "surfaceContainerHighest"
    std::uint32_t argb;    // opaque
};

std::vector<SchemeRole> tonalSpotScheme(std::uint32_t seedArgb, bool dark);

} // namespace zadi::app::theme
