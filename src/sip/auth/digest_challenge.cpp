// Reading digest challenges. Kept apart from the hashing so that it builds without Qt (the
// fuzzing build compiles it alone).
#include "sip/auth/digest.h"

#include "sip/message/header_names.h"
#include "sip/message/lexer.h"
#include "sip/message/message.h"

namespace zadi::sip {

using namespace detail;

namespace {

// One name=value pair of a challenge, as readAuthParams cuts it out. The name only points into the
// header text, so a param must not outlive that text; the value is a copy of its own, which lets
// parseDigestChallenge move it into the result.
struct AuthParam {
    std::string_view name;
    std::string value;
};

// auth-param *(COMMA auth-param), values as tokens or quoted strings. Servers are sloppy about
// quoting (qop=auth, algorithm="MD5"), so both forms are taken for every parameter.
Expected<std::vector<AuthParam>> readAuthParams(std::string_view text) {
    // Each pass takes one parameter off the front of text. Leading, doubled and trailing commas
    // are skipped, so ", realm=a,,nonce=b," yields two params, and blank text yields an empty list
    // instead of an error.
    std::vector<AuthParam> out;
    while (true) {
        while (!text.empty() && (isWs(text.front()) || text.front() == ','))
            text.remove_prefix(1);
        if (text.empty())
            return out;
        std::size_t n = 0;
        while (n < text.size() && isTokenChar(text[n]))
            ++n;
        // Neither a separator nor a token character is at the front, as in "=abc". Without this
        // return the loop would go on with an empty name.
        if (n == 0)
            return makeError("malformed challenge parameter");
        AuthParam param{text.substr(0, n), {}};
        text = trimLeft(text.substr(n));
        if (text.empty() || text.front() != '=')
            return makeError("challenge parameter " + std::string(param.name) + " without value");
        text = trimLeft(text.substr(1));
        if (!text.empty() && text.front() == '"') {
            // readQuoted has to move text past the closing quote, because the comma check below
            // looks at whatever follows the value.
            auto quoted = readQuoted(text);
            if (!quoted)
                return makeError("malformed challenge parameter " + std::string(param.name) + ": " +
                                 quoted.error().reason);
            param.value = std::move(*quoted);
        } else {
            // A bare value runs to the next comma or blank and may be empty: "realm=,nonce=x"
            // gives realm an empty value.
            std::size_t v = 0;
            while (v < text.size() && text[v] != ',' && !isWs(text[v]))
                ++v;
            param.value = std::string(text.substr(0, v));
            text = text.substr(v);
        }
        text = trimLeft(text);
        // Two parameters with only a blank between them are refused: after a=1 in "a=1 b=2" the
        // text starts with b, not with a comma.
        if (!text.empty() && text.front() != ',')
            return makeError("expected ',' after challenge parameter " + std::string(param.name));
        out.push_back(std::move(param));
    }
}

// Names are matched whole and without regard to case. Nullopt makes parseDigestChallenge refuse
// the entire challenge, so no response is computed with an algorithm the far end did not name.
std::optional<DigestAlgorithm> algorithmNamed(std::string_view name) {
    if (equalsIgnoreCase(name, "MD5"))
        return DigestAlgorithm::Md5;
    if (equalsIgnoreCase(name, "MD5-sess"))
        return DigestAlgorithm::Md5Sess;
    if (equalsIgnoreCase(name, "SHA-256"))
        return DigestAlgorithm::Sha256;
    if (equalsIgnoreCase(name, "SHA-256-sess"))
        return DigestAlgorithm::Sha256Sess;
    return std::nullopt;
}

// Rank used by selectDigestChallenge: the SHA-256 pair counts 2, the MD5 pair 1. The -sess forms
// rank the same as their plain ones.
int strength(DigestAlgorithm algorithm) {
    return algorithm == DigestAlgorithm::Sha256 || algorithm == DigestAlgorithm::Sha256Sess ? 2 : 1;
}

} // namespace

bool DigestChallenge::offersQop(std::string_view value) const {
    for (const std::string& q : qop)
        if (equalsIgnoreCase(q, value))
            return true;
    return false;
}

Expected<DigestChallenge> parseDigestChallenge(std::string_view headerValue) {
    std::string_view text = trim(headerValue);
    std::size_t n = 0;
    while (n < text.size() && isTokenChar(text[n]))
        ++n;
    const std::string_view scheme = text.substr(0, n);
    if (scheme.empty())
        return makeError("challenge without a scheme");
    if (!equalsIgnoreCase(scheme, "Digest"))
        return makeError("unsupported authentication scheme " + std::string(scheme));
    // The scheme must be followed by a blank or the end, so "Digest,realm=x" fails here. A lone
    // "Digest" passes and is refused below for its missing realm.
    if (n < text.size() && !isWs(text[n]))
        return makeError("malformed challenge");
    auto params = readAuthParams(text.substr(n));
    if (!params)
        return params.error();

    DigestChallenge challenge;
    bool hasRealm = false;
    bool hasNonce = false;
    // Parameters with other names are ignored. When a single-valued one is repeated, the later
    // value replaces the earlier; qop options add up instead.
    for (AuthParam& p : *params) {
        if (equalsIgnoreCase(p.name, "realm")) {
            challenge.realm = std::move(p.value);
            hasRealm = true;
        } else if (equalsIgnoreCase(p.name, "nonce")) {
            challenge.nonce = std::move(p.value);
            hasNonce = true;
        } else if (equalsIgnoreCase(p.name, "opaque")) {
            challenge.opaque = std::move(p.value);
            challenge.hasOpaque = true;
        } else if (equalsIgnoreCase(p.name, "algorithm")) {
            const auto algorithm = algorithmNamed(p.value);
            if (!algorithm)
                return makeError("unsupported digest algorithm " + p.value);
            challenge.algorithm = *algorithm;
            challenge.algorithmGiven = true;
        } else if (equalsIgnoreCase(p.name, "qop")) {
            // One value such as "auth,auth-int" becomes two lower-case entries.
            for (std::string_view option : splitList(p.value))
                if (!option.empty())
                    challenge.qop.push_back(toLowerCopy(option));
            if (challenge.qop.empty())
                return makeError("empty qop in challenge");
        } else if (equalsIgnoreCase(p.name, "stale")) {
            challenge.stale = equalsIgnoreCase(p.value, "true");
        } else if (equalsIgnoreCase(p.name, "domain")) {
            challenge.domain = std::move(p.value);
        }
    }
    if (!hasRealm)
        return makeError("challenge without realm");
    // An empty realm is accepted, but an empty nonce counts as a missing one.
    if (!hasNonce || challenge.nonce.empty())
        return makeError("challenge without nonce");
    // A challenge without qop passes, as the older digest form has none. If qop is given, one
    // known option is enough: "auth,foo" passes, "foo" alone does not.
    if (!challenge.qop.empty() && !challenge.offersQop("auth") && !challenge.offersQop("auth-int"))
        return makeError("challenge offers no supported qop");
    return challenge;
}

// Counterpart of the header choice in selectDigestChallenge: 407 is answered in the proxy header,
// any other status in the plain one.
std::string_view authorizationHeaderFor(int statusCode) {
    return statusCode == 407 ? "Proxy-Authorization" : "Authorization";
}

Expected<DigestChallenge> selectDigestChallenge(const Message& response) {
    std::string_view headerName;
    if (response.statusCode() == 401)
        headerName = "WWW-Authenticate";
    else if (response.statusCode() == 407)
        headerName = "Proxy-Authenticate";
    else
        return makeError("not an authentication challenge (status " +
                         std::to_string(response.statusCode()) + ")");
    std::optional<DigestChallenge> best;
    std::optional<Error> firstError;
    for (std::string_view value : response.headers(headerName)) {
        auto challenge = parseDigestChallenge(value);
        // A challenge that cannot be used does not spoil the others: a Basic header next to a
        // Digest one is passed over, and its error is returned only if nothing usable turns up.
        if (!challenge) {
            if (!firstError)
                firstError = challenge.error();
            continue;
        }
        // Strictly greater, so the server's order decides between equals: MD5 then SHA-256 picks
        // the second, SHA-256 then SHA-256-sess keeps the first.
        if (!best || strength(challenge->algorithm) > strength(best->algorithm))
            best = std::move(*challenge);
    }
    if (best)
        return std::move(*best);
    if (firstError)
        return *firstError;
    return makeError("missing " + std::string(headerName) + " header");
}

} // namespace zadi::sip
