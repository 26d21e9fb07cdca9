/*
 * Checks the generated colour schemes in two ways. For the reference seeds every role must equal
 * the stored scheme, in name, order and colour. For a grid of other seeds, where no reference is
 * consulted, the contrast between foreground and background roles must reach a minimum. The hex
 * parser and formatter that both checks go through have a test of their own.
 */
#include "app/theme/scheme/color_math.h"
#include "app/theme/scheme/color_scheme.h"
#include "app/theme/scheme/hex_color.h"
#include "scheme_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace zadi::app::theme {
namespace {

using test::RoleList;

// Keeps the order in which the scheme lists its roles, since the comparison depends on it. A seed
// that does not parse makes value() throw, which fails the test.
RoleList ourRoles(const std::string& seed, bool dark) {
    RoleList roles;
    for (const SchemeRole& role : tonalSpotScheme(parseHexRgb(seed).value(), dark))
        roles.emplace_back(std::string(role.name), formatHexRgb(role.argb));
    return roles;
}

struct SchemeCase {
    std::string seed;
    bool dark;
};

class ReferenceScheme : public ::testing::TestWithParam<SchemeCase> {};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// SchemeCase.
void PrintTo(const SchemeCase& c, std::ostream* os) {
    *os << c.seed << (c.dark ? " dark" : " light");
}

std::vector<std::string> namesOf(const RoleList& roles) {
    std::vector<std::string> names;
    for (const auto& role : roles)
        names.push_back(role.first);
    return names;
}

TEST_P(ReferenceScheme, EveryRoleMatchesInOrder) {
    const auto& [seed, dark] = GetParam();
    const RoleList ours = ourRoles(seed, dark);
    const RoleList reference = test::referenceRoles(seed, dark);
    // Comparing the names first ends the test on a missing or moved role, so the loop below can
    // index both lists alike.
    ASSERT_EQ(namesOf(ours), namesOf(reference));
    for (std::size_t i = 0; i < ours.size(); ++i)
        EXPECT_EQ(ours[i].second, reference[i].second) << ours[i].first;
}

std::vector<SchemeCase> referenceCases() {
    std::vector<SchemeCase> cases;
    for (const std::string& seed : test::referenceSeeds())
        for (bool dark : {false, true})
            cases.push_back({seed, dark});
    return cases;
}

// GoogleTest allows only letters, digits and underscores in these names, so the seeds must come
// without a hash.
std::string caseName(const ::testing::TestParamInfo<SchemeCase>& param) {
    return param.param.seed + (param.param.dark ? "_dark" : "_light");
}

INSTANTIATE_TEST_SUITE_P(Fixture, ReferenceScheme, ::testing::ValuesIn(referenceCases()), caseName);

// The WCAG ratio with luminance on a scale to 100, hence 5.0 in place of 0.05. Black against white
// gives 105 / 5 = 21, and the order of the arguments does not matter.
double contrastRatio(std::uint32_t a, std::uint32_t b) {
    const double ya = xyzFromArgb(a)[1], yb = xyzFromArgb(b)[1];
    return (std::max(ya, yb) + 5.0) / (std::min(ya, yb) + 5.0);
}

// Text and icon roles stay readable on the roles they are drawn on for any seed: greys, pale and
// saturated colours of every hue, including seeds whose palettes leave the sRGB gamut.
TEST(TonalSpotScheme, ForegroundRolesKeepTheirContrastForAnySeed) {
    struct Pair {
        std::string_view foreground, background;
        double minRatio;
    };
    const Pair pairs[] = {
        {"onPrimary", "primary", 4.5},
        {"onPrimaryContainer", "primaryContainer", 4.5},
        {"onSecondaryContainer", "secondaryContainer", 4.5},
        {"onTertiaryContainer", "tertiaryContainer", 4.5},
        {"onErrorContainer", "errorContainer", 4.5},
        {"onSurface", "surfaceContainerHighest", 4.5},
        {"onSurfaceVariant", "surfaceContainerHighest", 3.0},
        {"primary", "surfaceContainerHighest", 3.0},
        {"inverseOnSurface", "inverseSurface", 4.5},
        {"outline", "surfaceContainerHighest", 1.5},
    };
    // Steps of 51 give six values per channel, so 216 colours join these three. The middle grey is
    // not on that grid.
    std::vector<std::uint32_t> seeds{0xFF000000, 0xFFFFFFFF, 0xFF808080};
    for (int r = 0; r <= 255; r += 51)
        for (int g = 0; g <= 255; g += 51)
            for (int b = 0; b <= 255; b += 51)
                seeds.push_back(argbFromRgb(r, g, b));
    for (std::uint32_t seed : seeds) {
        for (bool dark : {false, true}) {
            std::map<std::string_view, std::uint32_t> scheme;
            for (const SchemeRole& role : tonalSpotScheme(seed, dark))
                scheme[role.name] = role.argb;
            // at() throws for an unknown name, so a misspelt role fails instead of passing
            // unnoticed.
            for (const Pair& pair : pairs)
                EXPECT_GE(contrastRatio(scheme.at(pair.foreground), scheme.at(pair.background)),
                          pair.minRatio)
                    << formatHexRgb(seed) << (dark ? " dark " : " light ") << pair.foreground
                    << " on " << pair.background;
        }
    }
}

// Signs, a 0x prefix and blanks are listed because "+1E88E" and "0x1E88" also have six characters:
// checking the length and leaving the rest to a lenient number parser would accept them.
TEST(HexColor, ParsesSixDigitsWithOptionalHash) {
    const std::pair<std::string_view, std::optional<std::uint32_t>> cases[] = {
        {"1E88E5", 0xFF1E88E5},   {"#1e88e5", 0xFF1E88E5},   {"000000", 0xFF000000},
        {"#FFFFFF", 0xFFFFFFFF},  {"", std::nullopt},        {"#", std::nullopt},
        {"1E88E", std::nullopt},  {"1E88E50", std::nullopt}, {"##1E88E5", std::nullopt},
        {"1E88G5", std::nullopt}, {"+1E88E", std::nullopt},  {"-1E88E", std::nullopt},
        {"0x1E88", std::nullopt}, {" 1E88E5", std::nullopt}, {"1E88E5 ", std::nullopt},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(parseHexRgb(text), expected) << "'" << text << "'";
    // Leading zeros are kept and the alpha byte is dropped, whatever its value.
    EXPECT_EQ(formatHexRgb(0xFF0A0B0C), "#0A0B0C");
    EXPECT_EQ(formatHexRgb(0x12ABCDEF), "#ABCDEF");
}

} // namespace
} // namespace zadi::app::theme
