#pragma once
// What every request of one line shares: the identity (address of record, credentials,
// User-Agent text), the WebSocket Contact and Via host, fresh branches, tags and Call-IDs, and
// the transaction layer the requests go out through.

#include "platform/clock.h"
#include "sip/core/random_source.h"
#include "sip/core/transaction_layer.h"
#include "sip/message/message.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zadi::sip {

struct Identity {
    std::string aor;    // "sip:201@pbx.example.com"
    std::string domain; // host part of the address of record
    std::string displayName;
    std::string authUser;
    std::string password;
    std::string userAgent;    // User-Agent header; none when empty
    std::string viaTransport; // "WS" or "WSS"
    std::string viaHost;      // "<random>.invalid"
    std::string contactUri;   // "sip:<random>@<random>.invalid;transport=ws"
    std::string instanceId;   // "urn:uuid:...", the same for every run of one account
};

// The parts of a request that differ between requests.
struct RequestParts {
    std::string method;
    std::string requestUri;
    std::string to; // name-addr, with the remote tag inside a dialog
    std::string fromTag;
    std::string from; // name-addr without tag; the line's own identity when empty
    std::string callId;
    std::uint32_t cseq = 1;
    std::vector<std::string> routes; // Route values, in order
    std::string contact;             // Contact value; the line's own when empty
};

class Endpoint {
public:
    Endpoint(Identity identity, platform::Clock& clock, RandomSource random,
             TransactionLayer& transactions);

    const Identity& identity() const { return identity_; }
    platform::Clock& clock() { return clock_; }
    TransactionLayer& transactions() { return transactions_; }

    std::string newBranch() const;
    std::string newTag() const;
    std::string newCallId() const;
    // A random wait between `low` and `high`, in steps of 10 ms.
    platform::Duration randomDelay(platform::Duration low, platform::Duration high) const;
    // The line's Contact value: its WebSocket URI and the instance id.
    std::string contactHeader() const;
    // The From value with the line's display name and `tag`.
    std::string fromHeader(const std::string& tag) const;
    // The line's own address of record as a name-addr with its display name.
    std::string localNameAddr() const;

    Message makeRequest(const RequestParts& parts) const;
    // The same request sent again: a new branch and CSeq `cseq`.
    Message resend(const Message& request, std::uint32_t cseq) const;

private:
    Identity identity_;
    platform::Clock& clock_;
    RandomSource random_;
    TransactionLayer& transactions_;
};

// "401 Unauthorized", for causes and log lines.
std::string statusText(const Message& response);

} // namespace zadi::sip
