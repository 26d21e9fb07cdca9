// Fuzzes what a gateway's reply goes through: the HTTP reply reader, fed in pieces at places the
// input chooses (the pieces never change what is read, and nothing read passes a limit), and the
// JSON reader on the body, whose value is then walked as the phone walks replies.
#include "app/models/json_text_form.h"
#include "app/services/central/http_reply_reader.h"
#include "platform/json_reader.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdlib>
#include <string_view>

using zadi::app::http::ReplyLimits;
using zadi::app::http::ReplyReader;

namespace {

void require(bool condition) {
    if (!condition)
        std::abort();
}

// Small limits, so that they are passed often.
constexpr ReplyLimits kLimits{
    .lineLength = 200, .headerBytes = 800, .headerFields = 12, .body = 4000};

ReplyReader::State readAll(ReplyReader& reader, std::string_view bytes, std::size_t piece,
                           bool close) {
    ReplyReader::State state = ReplyReader::State::Reading;
    for (std::size_t at = 0; at < bytes.size() && state == ReplyReader::State::Reading; at += piece)
        state = reader.read(bytes.substr(at, piece));
    return close ? reader.close() : state;
}

// Every member's text form, as replies are read (codes, statuses, versions).
void walk(const nlohmann::ordered_json& value) {
    (void)zadi::app::jsonTextForm(value);
    if (value.is_structured())
        for (const auto& element : value)
            walk(element);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const std::size_t piece = data[0] % 32 + 1;
    const bool close = data[0] & 0x80;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);

    ReplyReader whole(kLimits);
    const ReplyReader::State state = readAll(whole, bytes, bytes.size() + 1, close);
    ReplyReader pieces(kLimits);
    require(readAll(pieces, bytes, piece, close) == state);
    require(pieces.status() == whole.status() && pieces.failure() == whole.failure());
    require(whole.body().size() <= kLimits.body);
    require((state == ReplyReader::State::Failed) == !whole.failureText().empty());
    if (state != ReplyReader::State::Done)
        return 0;
    require(pieces.body() == whole.body());
    require(whole.status() >= 200 && whole.status() <= 999);
    if (const auto value =
            zadi::platform::readJson(whole.body(), zadi::platform::json_limits::reply))
        walk(*value);
    return 0;
}
