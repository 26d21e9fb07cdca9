/*
 * Adds digest credentials to a request that was turned down with 401 or 407 and decides when to
 * stop trying. onFinalResponse has the endpoint renew the request and passes it to answer(), which
 * adds the authorization header. The two counters remember earlier tries until a final response of
 * another kind resets them.
 */
#include "sip/core/challenge_responder.h"

#include "sip/auth/digest.h"

namespace zadi::sip {

Expected<Message> ChallengeResponder::answer(const Message& challenge, const Message& request,
                                             const Identity& identity) {
    auto parsed = selectDigestChallenge(challenge);
    if (!parsed)
        return makeError(statusText(challenge) + " (" + parsed.error().reason + ")");
    if (answered_) {
        // After the first answer only a stale nonce earns another try, and only then does the
        // count rise: three stale challenges are answered, the fourth is refused.
        if (!parsed->stale || ++staleAnswers_ > kMaxStaleAnswers)
            return makeError(statusText(challenge) + " (credentials refused)");
    }
    const std::string cnonce = makeCnonce();
    DigestInput input;
    input.username = identity.authUser;
    input.password = identity.password;
    input.method = request.method();
    input.digestUri = request.requestUri();
    input.cnonce = cnonce;
    input.nonceCount = 1;
    input.body = request.body();
    auto value = buildDigestAuthorization(*parsed, input);
    if (!value)
        return makeError(statusText(challenge) + " (" + value.error().reason + ")");
    // Set only once the header has been built, so a challenge we failed to answer doesn't count as
    // a try.
    answered_ = true;
    Message out = request;
    out.setHeader(authorizationHeaderFor(challenge.statusCode()), *value);
    return out;
}

ChallengeStep ChallengeResponder::onFinalResponse(const Message& response, const Message& request,
                                                  const Endpoint& endpoint, std::uint32_t& cseq) {
    const int code = response.statusCode();
    if (code != 401 && code != 407) {
        reset();
        return {};
    }
    // `cseq` is the caller's own counter, and it goes up even when the answer is then refused.
    auto answered = answer(response, endpoint.resend(request, ++cseq), endpoint.identity());
    if (answered)
        return {std::move(*answered), std::nullopt};
    return {std::nullopt, answered.error().reason};
}

void ChallengeResponder::reset() {
    answered_ = false;
    staleAnswers_ = 0;
}

} // namespace zadi::sip
