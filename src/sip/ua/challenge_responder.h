#pragma once
// Answers the digest challenges of one kind of request (the REGISTERs of a line, the SUBSCRIBEs
// of a subscription). A challenge is answered once: when the answered request is challenged
// again, the credentials were refused and the request fails instead of looping. A stale nonce is
// answered again a few times, since the credentials were right.

#include "sip/message/expected.h"
#include "sip/message/message.h"
#include "sip/ua/endpoint.h"

namespace zadi::sip {

class ChallengeResponder {
public:
    // `request` with the credentials for the 401/407 `challenge` added (same CSeq and branch:
    // the caller sends it as a new request), or why it must not be answered.
    Expected<Message> answer(const Message& challenge, const Message& request,
                             const Identity& identity);
    // A final response that is not a challenge: the next challenge is a new one.
    void reset();

private:
    static constexpr int kMaxStaleAnswers = 3;
    bool answered_ = false;
    int staleAnswers_ = 0;
};

} // namespace zadi::sip
