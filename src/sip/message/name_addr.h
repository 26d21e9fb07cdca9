#pragma once
// NameAddr: the value of From, To, Contact, Route, Record-Route, Refer-To and similar headers:
// an optional display name, a URI and header parameters (tag, expires, q, ...).
//
//   auto from = zadi::sip::parseNameAddr(R"("Alice" <sip:alice@example.com>;tag=9fxced76sl)");
//   from->displayName;  // "Alice"
//   from->tag();        // "9fxced76sl"
//   from->toString();   // "\"Alice\" <sip:alice@example.com>;tag=9fxced76sl"

#include "sip/message/expected.h"
#include "sip/message/params.h"
#include "sip/message/uri.h"

#include <string>
#include <string_view>
#include <vector>

namespace zadi::sip {

struct NameAddr {
    std::string displayName; // unquoted and unescaped; empty when none was written
    Uri uri;
    Params params; // header parameters, after the URI

    std::string_view tag() const;
    std::string toString() const; // always the "<uri>" form, so URI parameters stay the URI's
};

// One name-addr or addr-spec (a bare URI, whose ';' parameters then belong to the header).
Expected<NameAddr> parseNameAddr(std::string_view text);
// A comma-separated list, as in Contact, Route and Record-Route.
Expected<std::vector<NameAddr>> parseNameAddrList(std::string_view text);

// A Contact header value: either "*" (all bindings, only with Expires: 0) or a list.
struct ContactList {
    bool wildcard = false;
    std::vector<NameAddr> contacts;
};
Expected<ContactList> parseContactList(std::string_view text);

} // namespace zadi::sip
