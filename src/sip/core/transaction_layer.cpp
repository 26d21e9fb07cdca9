/*
 * Matches responses to the requests we sent and recognises repeats of those we received.
 * sendRequest stores a client by id and indexes it by branch and method, which is how onResponse
 * finds it; a final response, a timeout, a failed send and failAll all end it through finish().
 * For a received request, absorbRetransmission has to run before respond(), since it creates the
 * entry in which respond() keeps the final answer.
 */
#include "sip/core/transaction_layer.h"

namespace zadi::sip {

TransactionLayer::TransactionLayer(platform::Clock& clock,
                                   std::function<bool(const std::string&)> sendWire)
    : clock_(clock)
    , sendWire_(std::move(sendWire)) {}

TransactionId TransactionLayer::sendRequest(const Message& request, ResponseHandler handler) {
    const TransactionId id = nextId_++;
    auto via = request.topVia();
    Client client{transactionKey(via ? via->branch() : std::string_view(), request.method()),
                  request,
                  std::move(handler),
                  {}};
    client.timeout = clock_.singleShot(kTimeout, [this, id] {
        auto it = clients_.find(id);
        if (it != clients_.end())
            finish(id, responseTo(it->second.request, 408, "Request Timeout"));
    });
    // Both maps are filled before anything goes out, so a response that arrives during the send
    // already finds its client.
    clientsByKey_[client.key] = id;
    clients_.emplace(id, std::move(client));
    if (!sendWire_(request.serialize())) {
        // Reported from the event loop, so that the caller has its id before the handler runs.
        clients_.at(id).timeout = clock_.singleShot(platform::Duration(0), [this, id] {
            auto it = clients_.find(id);
            if (it != clients_.end())
                finish(id, responseTo(it->second.request, 503, "Service Unavailable"));
        });
    }
    return id;
}

bool TransactionLayer::sendStateless(const Message& message) {
    return sendWire_(message.serialize());
}

void TransactionLayer::forget(TransactionId id) {
    if (auto it = clients_.find(id); it != clients_.end())
        erase(it);
}

void TransactionLayer::erase(std::map<TransactionId, Client>::iterator client) {
    // A later request with the same branch and method takes over the index entry. Comparing the
    // ids keeps that newer entry when the older client is erased.
    if (auto indexed = clientsByKey_.find(client->second.key);
        indexed != clientsByKey_.end() && indexed->second == client->first)
        clientsByKey_.erase(indexed);
    clients_.erase(client);
}

void TransactionLayer::failAll(std::string_view reason) {
    // Handlers may send or forget requests, so the loop runs over a copy of the ids. A request
    // that a handler sends meanwhile is not in the copy and is not failed here.
    std::vector<TransactionId> ids;
    for (const auto& [id, client] : clients_)
        ids.push_back(id);
    for (TransactionId id : ids) {
        auto it = clients_.find(id);
        if (it != clients_.end())
            finish(id, responseTo(it->second.request, 503, reason));
    }
}

bool TransactionLayer::onResponse(const Message& response) {
    auto via = response.topVia();
    auto cseq = response.cseq();
    if (!via || !cseq)
        return false;
    auto indexed = clientsByKey_.find(transactionKey(via->branch(), cseq->method));
    if (indexed == clientsByKey_.end())
        return false;
    auto it = clients_.find(indexed->second);
    if (it == clients_.end())
        return false;
    // A provisional response leaves the client in place for further ones and does not extend its
    // timeout.
    if (response.statusCode() >= 200) {
        finish(it->first, response);
    } else if (it->second.handler) {
        auto handler = it->second.handler; // the handler may forget this transaction
        handler(response);
    }
    return true;
}

void TransactionLayer::finish(TransactionId id, const Message& response) {
    auto it = clients_.find(id);
    if (it == clients_.end())
        return;
    // The handler is taken out and the client erased before the call, so the handler is free to
    // send or forget requests, and a second finish() for this id does nothing.
    ResponseHandler handler = std::move(it->second.handler);
    erase(it);
    if (handler)
        handler(response);
}

// The method belongs in the key because a CANCEL shares the branch of its INVITE: "b|INVITE" and
// "b|CANCEL" stay apart.
std::string TransactionLayer::transactionKey(std::string_view branch, std::string_view method) {
    std::string out(branch);
    out += '|';
    out += method;
    return out;
}

std::string TransactionLayer::serverKey(const Message& request) {
    auto via = request.topVia();
    return transactionKey(via ? via->branch() : std::string_view(), request.method());
}

void TransactionLayer::dropExpiredServers() {
    const auto now = clock_.now();
    // Every entry gets the same lifetime, so the front is the first to expire and the loop can
    // stop at the first one still valid. Above the limit the oldest are dropped even if they have
    // time left.
    while (!serverExpiry_.empty() &&
           (serverExpiry_.front().first <= now || serverExpiry_.size() > kMaxServerTransactions)) {
        servers_.erase(serverExpiry_.front().second);
        serverExpiry_.pop_front();
    }
}

bool TransactionLayer::absorbRetransmission(const Message& request) {
    dropExpiredServers();
    auto key = serverKey(request);
    auto it = servers_.find(key);
    if (it == servers_.end()) {
        servers_.emplace(key, std::string());
        serverExpiry_.emplace_back(clock_.now() + kTimeout, std::move(key));
        // Repeated because the entry just added may have pushed the count over the limit.
        dropExpiredServers();
        return false;
    }
    // An empty text marks a request that was seen but has no final answer yet; its repeat is
    // absorbed without sending anything.
    if (!it->second.empty())
        sendWire_(it->second);
    return true;
}

void TransactionLayer::respond(const Message& request, const Message& response) {
    std::string wire = response.serialize();
    auto it = servers_.find(serverKey(request));
    // Only final answers are kept for repeats. The response goes out even when the request has no
    // entry, for example after it expired.
    if (it != servers_.end() && response.statusCode() >= 200)
        it->second = wire;
    sendWire_(wire);
}

} // namespace zadi::sip
