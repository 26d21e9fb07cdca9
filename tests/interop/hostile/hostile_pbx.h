#pragma once
// The SIP side of the hostile PBX: a registrar and presence server that answers the phone's
// REGISTER and SUBSCRIBE and keeps the statuses of its answers to our requests, and the requests
// and responses an attacker behind the PBX sends.

#include "hostile_server.h"
#include "sip/message/message.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zadi::hostile {

class Pbx {
public:
    explicit Pbx(HostileServer& server)
        : server_(server) {}

    // Handles every message the phone has sent so far.
    void serve();
    // The statuses of the phone's answers to our requests with `callId`, in order.
    const std::vector<int>& statusesFor(const std::string& callId);

    std::optional<sip::Message> subscribe; // the phone's last SUBSCRIBE
    std::size_t unreadable = 0;            // messages from the phone that did not parse

private:
    void answer(const sip::Message& request);

    HostileServer& server_;
    std::map<std::string, std::vector<int>> statuses_;
};

// A request of a caller behind the PBX to the phone (201), with `extra` header lines and an SDP
// `body`.
QByteArray callerRequest(const std::string& method, const std::string& callId,
                         const std::string& body = {}, const std::string& extra = {});
// A response to no request of the phone, with `reason` as its reason phrase.
QByteArray strayResponse(int status, const std::string& reason, const std::string& callId);
// A NOTIFY in the dialog of the phone's `subscribe`, with CSeq `cseq`.
QByteArray notifyFor(const sip::Message& subscribe, int cseq);
// An offer of `sections` audio sections as a browser writes them, each with `fingerprint` (the
// whole attribute line; a usable SHA-256 one when empty).
std::string sectionsOffer(int sections, const std::string& fingerprint = {});

} // namespace zadi::hostile
