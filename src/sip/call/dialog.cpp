/*
 * Turns the headers of an INVITE exchange into a stored dialog and builds messages from that
 * state. One of the two factory functions fills a Dialog according to the side we played;
 * matches() then compares incoming requests with it, and request() hands its fields to
 * Endpoint::makeRequest. Parties are stored without their tags, which are kept apart and joined on
 * again when a request is built. dialogResponse and sameTransaction need no Dialog, as they copy
 * what they use from the request they are given.
 */
#include "sip/call/dialog.h"

#include "sip/core/endpoint.h"

#include <algorithm>

namespace zadi::sip {
namespace {

// The party is taken by value, so the tag is removed from a copy and the message keeps its own.
std::string withoutTag(NameAddr party) {
    party.params.remove("tag");
    return party.toString();
}

std::vector<std::string> recordRoutes(const Message& message) {
    std::vector<std::string> routes;
    for (auto route : message.headerValues("Record-Route"))
        routes.emplace_back(route);
    return routes;
}

// An empty result means that no contact was found, which asCaller takes as its cue to use the
// request URI instead.
std::string firstContact(const Message& message) {
    auto contacts = message.contacts();
    if (!contacts || contacts->contacts.empty())
        return {};
    return contacts->contacts.front().uri.toString();
}

} // namespace

// From, To and CSeq are dereferenced unchecked, so the caller must pass messages in which these
// headers are present and parsed.
Dialog Dialog::asCaller(const Message& request, const Message& response) {
    Dialog dialog;
    dialog.callId = std::string(request.callId());
    dialog.localTag = std::string(request.from()->tag());
    dialog.remoteTag = std::string(response.to()->tag());
    dialog.localParty = withoutTag(*request.from());
    dialog.remoteParty = withoutTag(*response.to());
    dialog.remoteTarget = firstContact(response);
    if (dialog.remoteTarget.empty())
        dialog.remoteTarget = std::string(request.requestUri());
    dialog.routeSet = recordRoutes(response);
    // Each proxy puts its Record-Route on top, so an INVITE through P1 and then P2 comes back
    // listing P2, P1. Our own requests must visit P1 first, hence the reversal; asCallee keeps the
    // received order, which already starts with the proxy nearest to us.
    std::reverse(dialog.routeSet.begin(), dialog.routeSet.end());
    dialog.localCseq = request.cseq()->number;
    return dialog;
}

Dialog Dialog::asCallee(const Message& request, const std::string& localTag) {
    Dialog dialog;
    dialog.callId = std::string(request.callId());
    dialog.localTag = localTag;
    dialog.remoteTag = std::string(request.from()->tag());
    dialog.localParty = withoutTag(*request.to());
    dialog.remoteParty = withoutTag(*request.from());
    dialog.remoteTarget = firstContact(request);
    dialog.routeSet = recordRoutes(request);
    dialog.remoteCseq = request.cseq()->number;
    return dialog;
}

// The tags are named from the sender's view: the To tag of a received request is ours, its From
// tag the far end's.
bool Dialog::matches(const Message& request) const {
    return request.callId() == callId && request.to()->tag() == localTag &&
           request.from()->tag() == remoteTag;
}

Message Dialog::request(const Endpoint& endpoint, const std::string& method,
                        std::optional<std::uint32_t> cseq) {
    RequestParts parts;
    parts.method = method;
    parts.requestUri = remoteTarget;
    parts.to = remoteParty + (remoteTag.empty() ? "" : ";tag=" + remoteTag);
    parts.from = localParty;
    parts.fromTag = localTag;
    parts.callId = callId;
    // A given number leaves the counter alone: after an INVITE with CSeq 5, an ACK passing 5 goes
    // out as 5 and the next BYE still gets 6.
    parts.cseq = cseq ? *cseq : ++localCseq;
    parts.routes = routeSet;
    return endpoint.makeRequest(parts);
}

Message dialogResponse(const Endpoint& endpoint, const Message& request, int code,
                       const std::string& localTag, std::string_view reason) {
    Message response = responseTo(request, code, reason);
    // A 100 gets no tag, and a tag that is already there stays, so a request inside the dialog is
    // answered with the one it carried.
    if (auto to = request.to(); to && to->tag().empty() && code > 100) {
        NameAddr tagged = *to;
        tagged.params.set("tag", localTag);
        response.setHeader("To", tagged.toString());
    }
    const bool formsDialog = request.method() == "INVITE" || request.method() == "UPDATE";
    // Only 101 to 299 qualify. The Record-Route values go back in the order received, since the
    // far end builds its route set from them.
    if (formsDialog && code > 100 && code < 300) {
        response.addHeader("Contact", endpoint.contactHeader());
        for (auto route : request.headers("Record-Route"))
            response.addHeader("Record-Route", route);
    }
    if (!endpoint.identity().userAgent.empty())
        response.addHeader("Server", endpoint.identity().userAgent);
    return response;
}

// The next hop finds the INVITE by its Via branch, so the Via is copied and not made anew. `to` is
// a parameter because an ACK needs the tagged To of the response, while a CANCEL repeats the one
// of the request.
Message sameTransaction(const Message& request, std::string_view method, std::string_view to) {
    Message out = Message::request(method, request.requestUri());
    out.addHeader("Via", *request.header("Via"));
    out.addHeader("Max-Forwards", "70");
    for (auto route : request.headers("Route"))
        out.addHeader("Route", route);
    out.addHeader("To", to);
    out.addHeader("From", *request.header("From"));
    out.addHeader("Call-ID", request.callId());
    out.addHeader("CSeq", std::to_string(request.cseq()->number) + " " + std::string(method));
    return out;
}

} // namespace zadi::sip
