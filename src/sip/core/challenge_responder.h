#pragma once
// Answers the digest challenges of one kind of request (the REGISTERs of a line, the SUBSCRIBEs
// of a subscription). A challenge is answered once: when the answered request is challenged
// again, the credentials were refused and the request fails instead of looping. A stale nonce is
// answered again a few times, since the credentials were right.

#include "sip/core/endpoint.h"
#include "sip/message/expected.h"
#include "sip/message/message.h"

#include <optional>
#include <string>

namespace zadi::sip {

// What a final response calls for: nothing (not a challenge), sending `retry`, or giving up
// because the challenge must not be answered again (`refusal` says why).
struct ChallengeStep {
    std::optional<Message> retry;
    std::optional<std::string> refusal;
};

class ChallengeResponder {
public:
    // Looks at the final response to `request`: a 401/407 is answered with the credentials on a
    // copy of the request that carries the next CSeq (`cseq` counts up); anything else starts
    // over for the next challenge.
    ChallengeStep onFinalResponse(const Message& response, const Message& request,
                                  const Endpoint& endpoint, std::uint32_t& cseq);
    // A final response that is not a challenge: the next challenge is a new one.
    void reset();

private:
    // `request` with the credentials for the 401/407 `challenge` added (same CSeq and branch:
    // the caller sends it as a new request), or why it must not be answered.
    Expected<Message> answer(const Message& challenge, const Message& request,
                             const Identity& identity);

    static constexpr int kMaxStaleAnswers = 3;
    bool answered_ = false;
    int staleAnswers_ = 0;
};

} // namespace zadi::sip
