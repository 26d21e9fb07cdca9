// Fuzzes the SDP reading behind the check every incoming offer passes before any media work:
// any text is judged without a crash, and an offer past the limits is never found usable.
#include "media/sdp_text.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace zadi::media::sdp;

namespace {

void require(bool condition) {
    if (!condition)
        std::abort();
}

std::size_t mediaLines(std::string_view sdp) {
    std::size_t count = 0;
    for (const auto& line : splitLines(sdp))
        count += line.starts_with("m=");
    return count;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view sdp(reinterpret_cast<const char*>(data), size);
    const std::string problem = offerProblem(sdp);
    if (problem.empty()) {
        require(sdp.size() <= kMaxOfferBytes);
        require(mediaLines(sdp) <= kMaxMediaSections);
        require(fingerprint(sdp).has_value());
    }
    if (auto usable = fingerprint(sdp)) {
        // Only hashes the engine can check, with a value of their length in hex pairs.
        const std::size_t pairs = (usable->value.size() + 1) / 3;
        require(pairs == 20 || pairs == 32 || pairs == 48 || pairs == 64);
    }
    (void)audioCodecs(sdp);
    (void)direction(sdp);
    (void)iceUfrag(sdp);
    return 0;
}
