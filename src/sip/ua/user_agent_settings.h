#pragma once
// Everything a user agent for one account is started with.

#include "media/ice_servers.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <cstdint>

namespace zadi::sip {

struct UserAgentSettings {
    QUrl wsUrl;                             // ws:// or wss:// address of the SIP server
    QByteArray httpUserAgent;               // User-Agent of the WebSocket upgrade request
    bool acceptInvalidCertificates = false; // self-signed servers; off by default
    QString sipUri;                         // address of record, "sip:user@domain"
    QString authUser;                       // digest user name
    QString password;                       // digest password; never logged
    QString displayName;                    // shown to peers; none when empty
    QString userAgent;                      // SIP User-Agent header
    // The one server certificate trusted although it fails verification, by the SHA-256 of its
    // DER bytes: 64 hex digits, colons and blanks allowed ("AB:CD:..."). When set, a failing
    // certificate with any other fingerprint is refused, even with acceptInvalidCertificates;
    // a certificate that passes verification is accepted as always.
    QString pinnedCertificateSha256;
    bool registerAtStart = true;
    std::uint32_t registerExpires = 600;  // seconds asked for in REGISTER
    std::uint32_t subscribeExpires = 900; // seconds asked for in SUBSCRIBE
    // Keeps a message-summary subscription to the account's own address while registered, and
    // takes the server's unsolicited message-summary NOTIFYs (see messageSummaryReceived).
    bool watchMessageSummary = false;
    // The +sip.instance URN of this account ("urn:uuid:..."); derived from sipUri when empty,
    // so that it stays the same from one run to the next.
    QString instanceId;
    // The STUN and TURN servers of the account's calls.
    media::IceServers iceServers;
};

} // namespace zadi::sip
