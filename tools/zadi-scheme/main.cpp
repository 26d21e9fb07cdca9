// zadi-scheme RRGGBB: prints the tonal-spot colour scheme of a seed colour as JSON, one object
// with "light" and "dark" maps of role name to "#RRGGBB".

#include "app/theme/scheme/color_scheme.h"
#include "app/theme/scheme/hex_color.h"

#include <nlohmann/json.hpp>

#include <iostream>

namespace {

using zadi::app::theme::formatHexRgb;
using zadi::app::theme::tonalSpotScheme;

nlohmann::ordered_json roleMap(std::uint32_t seed, bool dark) {
    nlohmann::ordered_json roles = nlohmann::ordered_json::object();
    for (const auto& role : tonalSpotScheme(seed, dark))
        roles[std::string(role.name)] = formatHexRgb(role.argb);
    return roles;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: zadi-scheme RRGGBB   (seed colour, six hexadecimal digits, "
                     "optionally after '#')\n";
        return 2;
    }
    const std::optional<std::uint32_t> seed = zadi::app::theme::parseHexRgb(argv[1]);
    if (!seed) {
        std::cerr << "zadi-scheme: not a colour of six hexadecimal digits: '" << argv[1] << "'\n";
        return 2;
    }
    nlohmann::ordered_json scheme;
    scheme["light"] = roleMap(*seed, false);
    scheme["dark"] = roleMap(*seed, true);
    std::cout << scheme.dump(2) << '\n';
    return 0;
}
