#pragma once
// HTTP Digest authentication for SIP (RFC 2617 as used by RFC 3261, and RFC 7616): reading the
// challenge of a 401 (WWW-Authenticate) or 407 (Proxy-Authenticate) and writing the matching
// Authorization or Proxy-Authorization value. MD5 and SHA-256 (and their -sess forms),
// qop "auth" and "auth-int" or no qop, opaque and stale.
//
// Retrying is the caller's policy; this file only computes. Typical use on a 401/407:
//
//   auto challenge = zadi::sip::selectDigestChallenge(response);   // best one offered
//   if (!challenge) { fail(challenge.error().reason); return; }
//   zadi::sip::DigestInput in;
//   in.username = user; in.password = password;
//   in.method = "REGISTER"; in.digestUri = "sip:example.com";
//   in.cnonce = zadi::sip::makeCnonce(); in.nonceCount = 1;   // count up while the nonce lasts
//   auto value = zadi::sip::buildDigestAuthorization(*challenge, in);
//   if (value) request.setHeader(zadi::sip::authorizationHeaderFor(response.statusCode()), *value);
//
// A challenge with stale=true means the nonce expired but the credentials were right: answer it
// again with the new nonce, without counting it as a failed attempt.

#include "sip/message/expected.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zadi::sip {

class Message;

enum class DigestAlgorithm { Md5, Md5Sess, Sha256, Sha256Sess };

struct DigestChallenge {
    std::string realm;
    std::string nonce;
    std::string opaque;
    bool hasOpaque = false;
    DigestAlgorithm algorithm = DigestAlgorithm::Md5;
    bool algorithmGiven = false;  // the challenge named its algorithm (echoed back if so)
    std::vector<std::string> qop; // offered qop values, lower case; empty: the RFC 2069 form
    bool stale = false;
    std::string domain;

    bool offersQop(std::string_view value) const;
};

// Parses one WWW-Authenticate or Proxy-Authenticate value. Refuses a scheme other than Digest,
// a missing realm or nonce, an algorithm this code cannot compute, and a qop list offering
// neither "auth" nor "auth-int".
Expected<DigestChallenge> parseDigestChallenge(std::string_view headerValue);

// The challenge to answer in a 401 or 407: among the WWW-Authenticate (401) or
// Proxy-Authenticate (407) fields, the first one with the strongest algorithm this code supports
// (SHA-256 before MD5). Refuses other status codes and responses with no usable challenge.
Expected<DigestChallenge> selectDigestChallenge(const Message& response);

// "Authorization" for 401, "Proxy-Authorization" for 407.
std::string_view authorizationHeaderFor(int statusCode);

struct DigestInput {
    std::string_view username;
    std::string_view password;
    std::string_view method;    // the method of the request being authorised (ACK: "ACK")
    std::string_view digestUri; // the Request-URI of that request
    std::string_view cnonce;    // client nonce; used when the challenge has a qop
    uint32_t nonceCount = 1;    // nc: 1 for the first use of a nonce, +1 for each reuse
    std::string_view body;      // the request body, for qop=auth-int
};

// The hex "response" value of the digest computation.
Expected<std::string> computeDigestResponse(const DigestChallenge& challenge,
                                            const DigestInput& input);

// The full credentials value: Digest username="..", realm="..", nonce="..", uri="..",
// response="..", algorithm=.., cnonce="..", qop=auth, nc=00000001, opaque="..".
// Prefers qop "auth" over "auth-int" when both are offered.
Expected<std::string> buildDigestAuthorization(const DigestChallenge& challenge,
                                               const DigestInput& input);

// A fresh client nonce: 16 random bytes as 32 hex digits, from the operating system's
// cryptographically secure source.
std::string makeCnonce();

} // namespace zadi::sip
