// The bounded JSON reader: what passes a limit on size, nesting or members is refused with a
// reason, at any depth and however far past the limit, and what stays within is read whole.

#include "platform/json_reader.h"
#include "json/nested.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

using zadi::platform::JsonLimits;
using zadi::platform::readJson;
using zadi::test::nested;
namespace limits = zadi::platform::json_limits;

namespace {

// An object of `count` members named m0, m1, ... (or all named m when `sameName`).
std::string wideObject(std::size_t count, bool sameName = false) {
    std::string text = "{";
    for (std::size_t i = 0; i < count; ++i)
        text += (i ? ",\"m" : "\"m") + (sameName ? std::string() : std::to_string(i)) + "\":0";
    return text + "}";
}

struct ReadCase {
    const char* name;
    std::string text;
    const char* failure; // the start of the reason; nullptr when the text is read
};

class JsonReaderTest : public testing::TestWithParam<ReadCase> {};

TEST_P(JsonReaderTest, ReadsOrRefusesWithTheReason) {
    std::string failure;
    const auto value = readJson(GetParam().text, limits::reply, &failure);
    if (!GetParam().failure) {
        ASSERT_TRUE(value) << failure;
        EXPECT_EQ(value->dump(), nlohmann::ordered_json::parse(GetParam().text).dump());
        return;
    }
    EXPECT_FALSE(value);
    EXPECT_EQ(failure.rfind(GetParam().failure, 0), 0u) << failure;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, JsonReaderTest,
    testing::Values(ReadCase{"Scalar", "\"texto\"", nullptr},
                    ReadCase{"ArraysAtTheLimit", nested("[", "]", limits::depth), nullptr},
                    ReadCase{"ObjectsAtTheLimit", nested(R"({"a":)", "}", limits::depth), nullptr},
                    ReadCase{"ArraysOnePastTheLimit", nested("[", "]", limits::depth + 1),
                             "JSON aninhado além de 64 níveis"},
                    ReadCase{"ObjectsOnePastTheLimit", nested(R"({"a":)", "}", limits::depth + 1),
                             "JSON aninhado além de 64 níveis"},
                    ReadCase{"MixedFarPastTheLimit", nested(R"({"a":[)", "]}", 100'000),
                             "JSON aninhado além de 64 níveis"},
                    // The reader stops at the limit: what follows is never looked at.
                    ReadCase{"DeepThenBroken", nested("[", "]", 100) + "oops", "JSON aninhado"},
                    ReadCase{"MembersAtTheLimit", wideObject(limits::members), nullptr},
                    ReadCase{"MembersPastTheLimit", wideObject(limits::members + 1),
                             "objeto JSON com mais de 256 membros"},
                    ReadCase{"RepeatedNamesCount", wideObject(limits::members + 1, true),
                             "objeto JSON com mais de 256 membros"},
                    ReadCase{"WideInsideAnArray", "[1,[" + wideObject(limits::members + 1) + "]]",
                             "objeto JSON com mais de"},
                    ReadCase{"Empty", "", "JSON inválido"},
                    ReadCase{"TrailingText", "{} {}", "JSON inválido"},
                    ReadCase{"Comment", "/* c */ {}", "JSON inválido"},
                    ReadCase{"NotUtf8", "\"\xff\"", "JSON inválido"}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(JsonReader, RefusesATextLargerThanItsLimitBeforeReadingIt) {
    const JsonLimits small{10, limits::depth, limits::members};
    EXPECT_TRUE(readJson("[1,2,3,45]", small));
    std::string failure;
    EXPECT_FALSE(readJson("[1,2,3,456]", small, &failure));
    EXPECT_EQ(failure, "JSON de 11 bytes, acima do limite de 10");
}

TEST(JsonReader, ReadsLongArraysOfSmallValues) {
    std::string text = "[0";
    for (int i = 1; i < 200'000; ++i)
        text += ",0";
    text += "]";
    const auto value = readJson(text, limits::reply);
    ASSERT_TRUE(value);
    EXPECT_EQ(value->size(), 200'000u);
}

} // namespace
