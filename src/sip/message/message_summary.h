#pragma once
// The body of a message-summary NOTIFY (RFC 3842): whether messages are waiting, the account
// that holds them and the voice-message counts. Read with bounds, because the body comes from
// the server as it likes:
//
//   auto summary = zadi::sip::parseMessageSummary("Messages-Waiting: yes\r\n"
//                                                  "Voice-Message: 2/8 (0/1)\r\n");
//   summary->voice->newMessages; // 2

#include "sip/message/expected.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zadi::sip {

// The longest body read, and the most lines in it; a real summary is a few lines long.
inline constexpr std::size_t kMaxMessageSummaryBytes = 4096;
inline constexpr std::size_t kMaxMessageSummaryLines = 64;
// Counts are read up to this value; larger ones are clamped to it.
inline constexpr std::uint32_t kMaxMessageCount = 99999;

struct MessageCounts {
    std::uint32_t newMessages = 0;
    std::uint32_t oldMessages = 0;
    std::uint32_t urgentNew = 0;
    std::uint32_t urgentOld = 0;
    bool operator==(const MessageCounts&) const = default;
};

struct MessageSummary {
    bool waiting = false;
    // The address that reaches the mailbox ("sip:*97@pbx"); "" when the body names none or the
    // one it names is not a plain sip:, sips: or tel: address.
    std::string account;
    // The voice-message line; absent when the body has none.
    std::optional<MessageCounts> voice;
    bool operator==(const MessageSummary&) const = default;
};

// Refuses a body without a readable Messages-Waiting line, a malformed Voice-Message line and a
// body past the bounds above. Other message classes and extension headers are skipped.
Expected<MessageSummary> parseMessageSummary(std::string_view body);

} // namespace zadi::sip
