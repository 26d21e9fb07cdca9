#pragma once
// What the calls of one line share: the line's endpoint, how media is made, the queue for
// requests that must outlive a dropped connection, and how a call tells its owner that it is
// over.

#include "sip/call/media_factory.h"

#include <functional>

namespace zadi::sip {

class Call;
class Endpoint;
class ReconnectQueue;

struct CallContext {
    Endpoint& endpoint;
    const MediaSessionFactory& mediaFactory;
    ReconnectQueue& reconnectQueue;
    std::function<void(Call*)> finished;
};

} // namespace zadi::sip
