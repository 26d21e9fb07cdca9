/*
 * Pairs sent requests with their responses and recognises received requests that are repeated.
 * sendRequest() stores a client entry that leaves through finish(), on a final response, a
 * timeout, a failed send or failAll(), or silently through forget(). For received requests
 * absorbRetransmission() must run before respond(), since it creates the entry in which the final
 * answer is kept. Requests are not sent again from here; the timers only bound the wait.
 */
#include "sip/ua/transaction_layer.h"

#include <algorithm>

namespace zadi::sip {

TransactionLayer::TransactionLayer(platform::Clock& clock,
                                   std::function<bool(const std::string&)> sendWire)
    : clock_(clock)
    , sendWire_(std::move(sendWire)) {}

TransactionId TransactionLayer::sendRequest(const Message& request, ResponseHandler handler) {
    const TransactionId id = nextId_++;
    auto via = request.topVia();
    // The branch and method are copied for matching, and the request is kept so that a local 408
    // or 503 can be built from it.
    Client client{via ? std::string(via->branch()) : std::string(),
                  std::string(request.method()),
                  request,
                  std::move(handler),
                  {}};
    // Captures the id, not the entry, which may be gone when the timer fires.
    client.timeout = clock_.singleShot(kTimeout, [this, id] {
        auto it = clients_.find(id);
        if (it != clients_.end())
            finish(id, responseTo(it->second.request, 408, "Request Timeout"));
    });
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

// The handler is destroyed without being called; an unknown id changes nothing.
void TransactionLayer::forget(TransactionId id) {
    clients_.erase(id);
}

void TransactionLayer::failAll(std::string_view reason) {
    // The ids are collected first, because handlers may add or forget entries. Requests sent by
    // those handlers are not failed in this round.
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
    const auto branch = via->branch();
    // The branch alone is not enough: a CANCEL carries the branch of the INVITE it cancels.
    auto it = std::find_if(clients_.begin(), clients_.end(), [&](const auto& entry) {
        return entry.second.branch == branch && entry.second.method == cseq->method;
    });
    if (it == clients_.end())
        return false;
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
    // Moved out and erased before the call, so that the handler may send a new request or forget
    // this one without disturbing the entry in use.
    ResponseHandler handler = std::move(it->second.handler);
    clients_.erase(it);
    if (handler)
        handler(response);
}

std::string TransactionLayer::serverKey(const Message& request) {
    auto via = request.topVia();
    std::string key = via ? std::string(via->branch()) : std::string();
    key += '|';
    key += request.method();
    return key;
}

bool TransactionLayer::absorbRetransmission(const Message& request) {
    const auto now = clock_.now();
    std::erase_if(servers_, [now](const auto& entry) { return entry.second.expires <= now; });
    const auto key = serverKey(request);
    auto it = servers_.find(key);
    if (it == servers_.end()) {
        // The lifetime runs from the first arrival; repeats do not extend it.
        servers_.emplace(key, Server{{}, now + kTimeout});
        return false;
    }
    // A repeat that comes before the final answer is swallowed in silence.
    if (!it->second.response.empty())
        sendWire_(it->second.response);
    return true;
}

void TransactionLayer::respond(const Message& request, const Message& response) {
    std::string wire = response.serialize();
    auto it = servers_.find(serverKey(request));
    // Only final answers are stored for repeats; provisional ones are just sent.
    if (it != servers_.end() && response.statusCode() >= 200)
        it->second.response = wire;
    sendWire_(wire);
}

} // namespace zadi::sip
