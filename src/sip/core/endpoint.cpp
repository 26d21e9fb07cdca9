/*
 * Builds the requests of one line from its identity. makeRequest fills a new message from
 * RequestParts, using the line's own From and Contact where those parts are empty, while resend
 * derives a new transaction from an existing message. Both draw a fresh branch from the random
 * source that also feeds the tags, Call-IDs and waits. The clock and the transaction layer are
 * held by reference and must outlive the Endpoint.
 */
#include "sip/core/endpoint.h"

#include "platform/debug_log_text.h"

namespace zadi::sip {
namespace {

// A bare quote would end the quoted string early and a backslash would swallow the next character,
// so each gets a backslash in front: A"B becomes "A\"B".
std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + '"';
}

} // namespace

Endpoint::Endpoint(Identity identity, platform::Clock& clock, RandomSource random,
                   TransactionLayer& transactions)
    : identity_(std::move(identity))
    , clock_(clock)
    , random_(std::move(random))
    , transactions_(transactions) {}

// The cookie in front tells peers that the branch is unique, so that they can match transactions
// by it (RFC 3261).
std::string Endpoint::newBranch() const {
    return std::string(kBranchMagicCookie) + randomToken(random_, 16).toStdString();
}

std::string Endpoint::newTag() const {
    return randomToken(random_, 12).toStdString();
}

std::string Endpoint::newCallId() const {
    return randomToken(random_, 24).toStdString();
}

platform::Duration Endpoint::randomDelay(platform::Duration low, platform::Duration high) const {
    const auto step = std::chrono::milliseconds(10);
    // The added one makes `high` itself reachable: 100 ms to 200 ms gives 11 choices, 0 to 10
    // steps, so 100, 110 and so on up to 200 ms. `high` must not be below `low`, or the count is
    // wrong and may be zero in the modulo below.
    const auto steps = static_cast<std::uint64_t>((high - low) / step) + 1;
    return low + step * static_cast<std::int64_t>(random_() % steps);
}

std::string Endpoint::contactHeader() const {
    return "<" + identity_.contactUri + ">;+sip.instance=\"<" + identity_.instanceId + ">\"";
}

std::string Endpoint::localNameAddr() const {
    std::string out;
    if (!identity_.displayName.empty())
        out = quoted(identity_.displayName) + " ";
    return out + "<" + identity_.aor + ">";
}

std::string Endpoint::fromHeader(const std::string& tag) const {
    return localNameAddr() + ";tag=" + tag;
}

Message Endpoint::makeRequest(const RequestParts& parts) const {
    Message request = Message::request(parts.method, parts.requestUri);
    request.addHeader("Via", "SIP/2.0/" + identity_.viaTransport + " " + identity_.viaHost +
                                 ";branch=" + newBranch() + ";rport");
    request.addHeader("Max-Forwards", "70");
    for (const auto& route : parts.routes)
        request.addHeader("Route", route);
    request.addHeader("To", parts.to);
    request.addHeader("From", (parts.from.empty() ? localNameAddr() : parts.from) +
                                  ";tag=" + parts.fromTag);
    request.addHeader("Call-ID", parts.callId);
    request.addHeader("CSeq", std::to_string(parts.cseq) + " " + parts.method);
    request.addHeader("Contact", parts.contact.empty() ? contactHeader() : parts.contact);
    if (!identity_.userAgent.empty())
        request.addHeader("User-Agent", identity_.userAgent);
    return request;
}

Message Endpoint::resend(const Message& request, std::uint32_t cseq) const {
    // Copying keeps Call-ID, tags, routes and body. The branch has to change, because with the old
    // one the far end would take the message for a retransmission and repeat its earlier response.
    Message copy = request;
    copy.setHeader("Via", "SIP/2.0/" + identity_.viaTransport + " " + identity_.viaHost +
                              ";branch=" + newBranch() + ";rport");
    copy.setHeader("CSeq", std::to_string(cseq) + " " + std::string(request.method()));
    return copy;
}

std::string statusText(const Message& response) {
    // The reason phrase is the server's own text: escaped and cut short, as causes reach the log
    // and the user.
    std::string reason = platform::logValue(response.reasonPhrase()).toStdString();
    // Without a phrase from the server the default for the code is used; when that is empty too,
    // the number stands alone with no trailing space.
    if (reason.empty())
        reason = defaultReasonPhrase(response.statusCode());
    return std::to_string(response.statusCode()) + (reason.empty() ? "" : " " + reason);
}

} // namespace zadi::sip
