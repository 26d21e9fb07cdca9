#pragma once
// Requests that must not be lost to a dropped connection: the BYE of a call being hung up, the
// CANCEL of a call whose INVITE the drop cut off. Each goes out at once when the line is
// connected; otherwise, and again when the connection drops before it is answered, it waits for
// the next connection and goes out unchanged (a retransmission for whoever saw it already). It is
// given up `kPatience` after it was handed in.

#include "platform/clock.h"
#include "sip/core/transaction_layer.h"
#include "sip/message/message.h"

#include <functional>
#include <map>
#include <optional>

namespace zadi::sip {

class ReconnectQueue {
public:
    static constexpr platform::Duration kPatience = TransactionLayer::kTimeout;

    // `connected` tells whether the line's connection is up now.
    ReconnectQueue(TransactionLayer& transactions, platform::Clock& clock,
                   std::function<bool()> connected);
    ~ReconnectQueue();
    ReconnectQueue(const ReconnectQueue&) = delete;
    ReconnectQueue& operator=(const ReconnectQueue&) = delete;

    // Sends `request` (no answer is reported back) or keeps it for the next connection.
    void send(const Message& request);
    // The line is connected again: every request still waiting goes out.
    void connectionRestored();
    std::size_t waiting() const { return entries_.size(); }

private:
    struct Entry {
        Message request;
        std::optional<TransactionId> transaction;
        platform::TimerHandle giveUp;
    };
    void transmit(std::uint64_t id);
    void onResponse(std::uint64_t id, const Message& response);

    TransactionLayer& transactions_;
    platform::Clock& clock_;
    std::function<bool()> connected_;
    std::uint64_t nextId_ = 1;
    std::map<std::uint64_t, Entry> entries_;
};

} // namespace zadi::sip
