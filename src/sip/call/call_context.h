#pragma once
// What the calls of one line share: the line's endpoint, how media is made, and how a call tells
// its owner that it is over.

#include "sip/ua/user_agent.h"

#include <functional>

namespace zadi::sip {

class Call;
class Endpoint;

struct CallContext {
    Endpoint& endpoint;
    const MediaSessionFactory& mediaFactory;
    std::function<void(Call*)> finished;
};

} // namespace zadi::sip
