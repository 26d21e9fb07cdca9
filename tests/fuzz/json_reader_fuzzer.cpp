// Fuzzes the bounded JSON reader: it never reads a value past its limits, it reads every text the
// plain parser reads that stays within them (and the same value), and what it reads, written
// out again, reads back the same.
#include "platform/json_reader.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdlib>
#include <string_view>

using nlohmann::ordered_json;
using zadi::platform::JsonLimits;
using zadi::platform::readJson;

namespace {

void require(bool condition) {
    if (!condition)
        std::abort();
}

// Whether `value` is within the depth and member limits (`depth` counts the containers around it).
bool within(const ordered_json& value, const JsonLimits& limits, int depth = 0) {
    if (!value.is_structured())
        return true;
    if (depth >= limits.maxDepth || (value.is_object() && value.size() > limits.maxMembers))
        return false;
    for (const ordered_json& element : value)
        if (!within(element, limits, depth + 1))
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    // The first byte picks small limits, so that they are passed often.
    const JsonLimits limits{std::size_t(data[0]) * 64 + 1, data[0] % 8 + 1,
                            std::size_t(data[0] % 5)};
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);

    std::string failure;
    const auto value = readJson(text, limits, &failure);
    require(value.has_value() == failure.empty());
    const ordered_json plain = ordered_json::parse(text, nullptr, false);
    if (value) {
        require(text.size() <= limits.maxBytes);
        require(within(*value, limits));
        require(!plain.is_discarded() && plain == *value);
        const auto again = readJson(value->dump(), {1 << 20, limits.maxDepth, limits.maxMembers});
        require(again && *again == *value);
    } else if (!plain.is_discarded() && text.size() <= limits.maxBytes) {
        // Refused although the plain parser reads it: it passes a limit, or names a member twice
        // (which the limit on members counts and the plain value keeps once).
        require(!within(plain, limits) || failure.rfind("objeto JSON", 0) == 0);
    }
    return 0;
}
