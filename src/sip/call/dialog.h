#pragma once
// The state of one INVITE dialog (RFC 3261 section 12): its identifiers, both parties, the far
// end's target and route set, and the sequence numbers; and the requests and responses made
// inside it.

#include "sip/message/message.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zadi::sip {

class Endpoint;

struct Dialog {
    std::string callId;
    std::string localTag;
    std::string remoteTag;
    std::string localParty;   // name-addr without tag: our From (placed) or the INVITE's To
    std::string remoteParty;  // name-addr without tag
    std::string remoteTarget; // the far end's Contact URI
    std::vector<std::string> routeSet;
    std::uint32_t localCseq = 0;
    std::optional<std::uint32_t> remoteCseq;

    // A dialog we created by INVITE `request`, confirmed or early by `response` (tag, Contact,
    // Record-Route in reverse).
    static Dialog asCaller(const Message& request, const Message& response);
    // A dialog created by a received INVITE, with our new `localTag`.
    static Dialog asCallee(const Message& request, const std::string& localTag);

    // True when `request` (received) belongs to this dialog.
    bool matches(const Message& request) const;
    // A new request in the dialog with the next local CSeq (ACK takes the INVITE's `cseq`).
    Message request(const Endpoint& endpoint, const std::string& method,
                    std::optional<std::uint32_t> cseq = {});
};

// A response to `request` from our side of a dialog: the To tag `localTag` added when the request
// had none, our Contact on dialog-forming responses, and the Server header.
Message dialogResponse(const Endpoint& endpoint, const Message& request, int code,
                       const std::string& localTag, std::string_view reason = {});

// A request of the same transaction as `request` (its Via, Route, From, Call-ID and CSeq number):
// the ACK of a failure response and the CANCEL of an INVITE.
Message sameTransaction(const Message& request, std::string_view method, std::string_view to);

} // namespace zadi::sip
