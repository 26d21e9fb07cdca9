#pragma once
// Transactions over a reliable transport: client transactions matched by their Via branch, which
// end with a made-up 408 when no final response comes within 32 seconds, and server transactions
// that absorb retransmitted requests by answering them with the response already sent. Finding a
// transaction costs the same however many are open, and the server side keeps at most
// kMaxServerTransactions (the oldest go first), so a flood of requests cannot slow it down or
// grow it without end.

#include "platform/clock.h"
#include "sip/message/message.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <unordered_map>

namespace zadi::sip {

using ResponseHandler = std::function<void(const Message& response)>;
using TransactionId = std::uint64_t;

class TransactionLayer {
public:
    static constexpr platform::Duration kTimeout = std::chrono::seconds(32);
    static constexpr std::size_t kMaxServerTransactions = 4096;

    // `sendWire` puts one message on the transport; false when it could not.
    TransactionLayer(platform::Clock& clock, std::function<bool(const std::string&)> sendWire);

    // Sends `request` (whose top Via carries a fresh branch) and reports each response to
    // `handler`; the first final response ends the transaction. A request that cannot be sent
    // ends at once with a made-up 503.
    TransactionId sendRequest(const Message& request, ResponseHandler handler);
    // Sends a message that opens no transaction (an ACK); false when it could not be sent.
    bool sendStateless(const Message& message);
    // Drops a transaction without reporting anything more (its owner went away).
    void forget(TransactionId id);
    // The connection is gone: every open client transaction ends with a made-up 503.
    void failAll(std::string_view reason);

    // A received response; false for a stray one that matches no transaction.
    bool onResponse(const Message& response);

    // A received request: true when it repeats one already seen (the stored answer, if any,
    // has been sent again), false for a new server transaction.
    bool absorbRetransmission(const Message& request);
    // Answers a request received earlier; later retransmissions get the same answer.
    void respond(const Message& request, const Message& response);

    std::size_t openClientTransactions() const { return clients_.size(); }
    std::size_t serverTransactions() const { return servers_.size(); }

private:
    struct Client {
        std::string key; // branch and method: a CANCEL shares the branch of its INVITE
        Message request;
        ResponseHandler handler;
        platform::TimerHandle timeout;
    };
    void finish(TransactionId id, const Message& response);
    void erase(std::map<TransactionId, Client>::iterator client);
    void dropExpiredServers();
    static std::string transactionKey(std::string_view branch, std::string_view method);
    static std::string serverKey(const Message& request);

    platform::Clock& clock_;
    std::function<bool(const std::string&)> sendWire_;
    TransactionId nextId_ = 1;
    std::map<TransactionId, Client> clients_;
    std::unordered_map<std::string, TransactionId> clientsByKey_;
    // Server transactions by branch and method: the final response sent, empty until answered.
    std::unordered_map<std::string, std::string> servers_;
    // The same keys in the order they came, with the time each expires (all live equally long).
    std::deque<std::pair<platform::WallTime, std::string>> serverExpiry_;
};

} // namespace zadi::sip
