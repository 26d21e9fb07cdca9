/*
 * Computes the answer to a Digest challenge and writes it out as a credentials value.
 * buildDigestAuthorization() checks the fields, gets the hash from computeDigestResponse() and
 * prints the inputs that went into it. Both take the qop from chosenQop(), since the header must
 * name the one that was hashed. Nothing is remembered between calls: the caller brings the cnonce,
 * which makeCnonce() can supply, and counts the nonce's uses.
 */
#include "sip/auth/digest.h"

#include "sip/message/lexer.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

#include <array>
#include <cstdio>

namespace zadi::sip {

namespace {

bool isSess(DigestAlgorithm a) {
    return a == DigestAlgorithm::Md5Sess || a == DigestAlgorithm::Sha256Sess;
}

std::string_view algorithmName(DigestAlgorithm a) {
    switch (a) {
    case DigestAlgorithm::Md5:
        return "MD5";
    case DigestAlgorithm::Md5Sess:
        return "MD5-sess";
    case DigestAlgorithm::Sha256:
        return "SHA-256";
    case DigestAlgorithm::Sha256Sess:
        return "SHA-256-sess";
    }
    return "MD5";
}

// Lower-case hex digest of the parts joined by ':'.
class Hasher {
public:
    // The -sess forms use the same hash function as their plain ones; their extra step is in
    // computeDigestResponse().
    explicit Hasher(DigestAlgorithm a)
        : method_(a == DigestAlgorithm::Sha256 || a == DigestAlgorithm::Sha256Sess
                      ? QCryptographicHash::Sha256
                      : QCryptographicHash::Md5) {}

    // The parts "a", "", "b" are hashed as "a::b": an empty part keeps its colon. A single part,
    // such as the body, is hashed as it stands.
    std::string operator()(std::initializer_list<std::string_view> parts) const {
        QCryptographicHash hash(method_);
        bool first = true;
        for (std::string_view part : parts) {
            if (!first)
                hash.addData(QByteArrayView(":", 1));
            hash.addData(QByteArrayView(part.data(), static_cast<qsizetype>(part.size())));
            first = false;
        }
        return hash.result().toHex().toStdString();
    }

private:
    QCryptographicHash::Algorithm method_;
};

// The qop the answer uses: "auth" when offered, else "auth-int", else none.
std::string_view chosenQop(const DigestChallenge& challenge) {
    if (challenge.offersQop("auth"))
        return "auth";
    if (challenge.offersQop("auth-int"))
        return "auth-int";
    return {};
}

// Always eight digits, so 26 gives "0000001a"; the ninth char only holds snprintf's terminating
// null.
std::string nonceCountText(uint32_t nc) {
    std::array<char, 9> text{};
    std::snprintf(text.data(), text.size(), "%08x", nc);
    return std::string(text.data(), 8);
}

bool hasLineBreak(std::string_view s) {
    return s.find_first_of("\r\n") != std::string_view::npos;
}

} // namespace

Expected<std::string> computeDigestResponse(const DigestChallenge& challenge,
                                            const DigestInput& input) {
    const std::string_view qop = chosenQop(challenge);
    if (!qop.empty() && input.cnonce.empty())
        return makeError("a client nonce is required for qop " + std::string(qop));
    if (!qop.empty() && input.nonceCount == 0)
        return makeError("nonce count starts at 1");
    const Hasher hash(challenge.algorithm);
    std::string ha1 = hash({input.username, challenge.realm, input.password});
    // The -sess forms hash the first result, as hex text, again with both nonces, which ties ha1
    // to this nonce and cnonce.
    if (isSess(challenge.algorithm))
        ha1 = hash({ha1, challenge.nonce, input.cnonce});
    // With auth-int the body's own hash goes in as well, even for an empty body, so a changed body
    // needs a new response.
    const std::string ha2 = qop == "auth-int"
                                ? hash({input.method, input.digestUri, hash({input.body})})
                                : hash({input.method, input.digestUri});
    if (qop.empty())
        return hash({ha1, challenge.nonce, ha2});
    return hash({ha1, challenge.nonce, nonceCountText(input.nonceCount), input.cnonce, qop, ha2});
}

Expected<std::string> buildDigestAuthorization(const DigestChallenge& challenge,
                                               const DigestInput& input) {
    // A line break in one of these would end the header line early. Password, method and body are
    // left out because they go only into the hash.
    for (std::string_view field :
         {input.username, input.digestUri, input.cnonce, std::string_view(challenge.realm),
          std::string_view(challenge.nonce), std::string_view(challenge.opaque)})
        if (hasLineBreak(field))
            return makeError("line break in a credentials field");
    if (input.digestUri.empty())
        return makeError("empty digest URI");
    auto response = computeDigestResponse(challenge, input);
    if (!response)
        return response.error();

    using detail::appendQuoted;
    std::string out = "Digest username=";
    appendQuoted(out, input.username);
    out += ", realm=";
    appendQuoted(out, challenge.realm);
    out += ", nonce=";
    appendQuoted(out, challenge.nonce);
    out += ", uri=";
    appendQuoted(out, input.digestUri);
    out += ", response=";
    appendQuoted(out, *response);
    // SHA-256 is named even when `algorithmGiven` is unset, because a missing algorithm is read as
    // MD5.
    if (challenge.algorithmGiven || challenge.algorithm != DigestAlgorithm::Md5) {
        out += ", algorithm=";
        out += algorithmName(challenge.algorithm);
    }
    if (const std::string_view qop = chosenQop(challenge); !qop.empty()) {
        out += ", cnonce=";
        appendQuoted(out, input.cnonce);
        out += ", qop=";
        out += qop;
        out += ", nc=";
        out += nonceCountText(input.nonceCount);
    }
    // The flag tells an empty opaque, which is sent back as "", from an absent one, which is left
    // out.
    if (challenge.hasOpaque) {
        out += ", opaque=";
        appendQuoted(out, challenge.opaque);
    }
    return out;
}

std::string makeCnonce() {
    std::array<quint32, 4> words{};
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    std::string out;
    for (quint32 w : words) {
        std::array<char, 9> text{};
        // Zero padding keeps each word at eight digits (0x1f gives "0000001f"), so the length is
        // 32 whatever the values.
        std::snprintf(text.data(), text.size(), "%08x", w);
        out.append(text.data(), 8);
    }
    return out;
}

} // namespace zadi::sip
