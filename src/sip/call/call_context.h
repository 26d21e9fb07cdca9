#pragma once
// What the calls of one line share: the line's endpoint, how media is made, the queue for
// requests that must outlive a dropped connection, how a call tells its owner that it is over,
// and how a call has another one placed for a transfer it follows.

#include "sip/call/media_factory.h"

#include <functional>
#include <string>

namespace zadi::media {
struct AudioConstraints;
}

namespace zadi::sip {

class Call;
class Endpoint;
class ReconnectQueue;

struct CallContext {
    Endpoint& endpoint;
    const MediaSessionFactory& mediaFactory;
    ReconnectQueue& reconnectQueue;
    std::function<void(Call*)> finished;
    // Places a call to `targetUri` (already checked) as CallRegistry::place does; `prepare` sees
    // it before it is announced and before its first event.
    std::function<void(const std::string& targetUri, const media::AudioConstraints& constraints,
                       const std::function<void(Call&)>& prepare)>
        place;
};

} // namespace zadi::sip
