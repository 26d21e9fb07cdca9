/*
 * Loads the JSON scheme file once and serves it as seeds and role lists. Both keep the order of
 * the file, because ordered_json does not sort its keys.
 */
#pragma once
// Reads the reference tonal-spot schemes: for each seed "RRGGBB", the light and dark role maps.

#include <nlohmann/json.hpp>

#include <fstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace zadi::app::theme::test {

using RoleList = std::vector<std::pair<std::string, std::string>>;

inline const nlohmann::ordered_json& referenceSchemes() {
    // The lambda runs on the first call only. If it throws, the static stays unset and the next
    // call tries again.
    static const nlohmann::ordered_json schemes = [] {
        std::ifstream in(ZADI_SCHEME_FIXTURE);
        if (!in)
            throw std::runtime_error("cannot open " ZADI_SCHEME_FIXTURE);
        return nlohmann::ordered_json::parse(in).at("schemes");
    }();
    return schemes;
}

inline std::vector<std::string> referenceSeeds() {
    std::vector<std::string> seeds;
    for (const auto& [seed, scheme] : referenceSchemes().items())
        seeds.push_back(seed);
    return seeds;
}

inline RoleList referenceRoles(const std::string& seed, bool dark) {
    RoleList roles;
    // at() throws for an unknown seed, so a mistyped one cannot pass as an empty role list.
    for (const auto& [name, hex] : referenceSchemes().at(seed).at(dark ? "dark" : "light").items())
        roles.emplace_back(name, hex.get<std::string>());
    return roles;
}

} // namespace zadi::app::theme::test
