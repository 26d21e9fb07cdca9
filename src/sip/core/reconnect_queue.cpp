/*
 * Holds each request in a map until it is answered or its time is up. An entry with a transaction
 * is under way, one without is waiting: transmit() sets the transaction, onResponse() clears it,
 * and connectionRestored() sends those that have none. Callbacks carry the entry's id and not a
 * pointer, so one that runs after the entry has gone finds nothing and returns.
 */
#include "sip/core/reconnect_queue.h"

#include "platform/debug_log.h"

#include <vector>

namespace zadi::sip {

ReconnectQueue::ReconnectQueue(TransactionLayer& transactions, platform::Clock& clock,
                               std::function<bool()> connected)
    : transactions_(transactions)
    , clock_(clock)
    , connected_(std::move(connected)) {}

ReconnectQueue::~ReconnectQueue() {
    // The response handlers capture `this`, so their transactions have to be dropped before the
    // queue is gone.
    for (auto& [id, entry] : entries_)
        if (entry.transaction)
            transactions_.forget(*entry.transaction);
}

void ReconnectQueue::send(const Message& request) {
    const std::uint64_t id = nextId_++;
    Entry entry{request, std::nullopt, {}};
    entry.giveUp = clock_.singleShot(kPatience, [this, id] {
        auto it = entries_.find(id);
        if (it == entries_.end())
            return;
        if (it->second.transaction)
            transactions_.forget(*it->second.transaction);
        const std::string method(it->second.request.method());
        platform::debugLog(
            QString::fromStdString("SIP: " + method + " given up: no connection to send it on"));
        entries_.erase(it);
    });
    // Stored before sending, because transmit() looks the entry up by its id.
    entries_.emplace(id, std::move(entry));
    if (connected_())
        transmit(id);
}

void ReconnectQueue::connectionRestored() {
    // The ids are collected first, as sending may change the map during the loop. Each is checked
    // again below, since its entry or the connection may be gone by then.
    std::vector<std::uint64_t> idle;
    for (const auto& [id, entry] : entries_)
        if (!entry.transaction)
            idle.push_back(id);
    for (std::uint64_t id : idle)
        if (entries_.count(id) && connected_())
            transmit(id);
}

void ReconnectQueue::transmit(std::uint64_t id) {
    Entry& entry = entries_.at(id);
    entry.transaction = transactions_.sendRequest(
        entry.request, [this, id](const Message& response) { onResponse(id, response); });
}

void ReconnectQueue::onResponse(std::uint64_t id, const Message& response) {
    if (response.statusCode() < 200)
        return;
    auto it = entries_.find(id);
    if (it == entries_.end())
        return;
    // A final response ends the transaction, so an entry that is kept below counts as waiting
    // again.
    it->second.transaction.reset();
    // The made-up failure of a request the connection took with it (or never carried): wait.
    if (response.statusCode() == 503 && !connected_())
        return;
    entries_.erase(it);
}

} // namespace zadi::sip
