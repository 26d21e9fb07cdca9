// Fuzzes the WebSocket frame reader with what a server could send, cut into pieces at places
// the input chooses: nothing it reports exceeds the limits, nothing follows a Close or a
// violation, and the pieces never change what is read.
#include "sip/transport/websocket_frames.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace zadi::sip::websocket;

namespace {

void require(bool condition) {
    if (!condition)
        std::abort();
}

constexpr Limits kLimits{300, 500};

bool same(const std::vector<Incoming>& a, const std::vector<Incoming>& b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].kind != b[i].kind || a[i].payload != b[i].payload || a[i].code != b[i].code)
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const std::size_t piece = data[0] % 16 + 1;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);

    FrameReader whole(kLimits);
    std::vector<Incoming> all;
    whole.read(bytes, all);

    FrameReader pieces(kLimits);
    std::vector<Incoming> inPieces;
    for (std::size_t at = 0; at < bytes.size(); at += piece)
        pieces.read(bytes.substr(at, piece), inPieces);
    require(same(all, inPieces));

    for (std::size_t i = 0; i < all.size(); ++i) {
        const Incoming& in = all[i];
        const bool last = in.kind == Incoming::Kind::Close || in.kind == Incoming::Kind::Violation;
        require(!last || i + 1 == all.size());
        if (in.kind == Incoming::Kind::Text || in.kind == Incoming::Kind::Binary)
            require(in.payload.size() <= kLimits.maxMessage);
        if (in.kind == Incoming::Kind::Text)
            require(isValidUtf8(in.payload));
        if (in.kind == Incoming::Kind::Ping || in.kind == Incoming::Kind::Pong)
            require(in.payload.size() <= 125);
    }
    return 0;
}
