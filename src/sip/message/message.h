#pragma once
// Message: one SIP request or response, parsed from the bytes of one WebSocket message or built
// by the program, and written back out with serialize().
//
// Parsing keeps a single copy of the received bytes and views into it: header values are split
// lazily, typed values (Via, CSeq, From, ...) are parsed when asked for. The headers every
// message must carry (Via, From, To, Call-ID, CSeq) are checked at parse time, so after a
// successful parse `cseq()`, `from()`, `to()` and `vias()` hold values.
//
//   auto parsed = zadi::sip::parseMessage(bytes);
//   if (!parsed) {
//       log(parsed.error().reason);
//       if (auto reply = zadi::sip::badRequestFor(bytes, parsed.error())) send(reply->serialize());
//       return;
//   }
//   const Message& msg = *parsed;
//   if (msg.isRequest() && msg.method() == "NOTIFY") handle(msg.body());
//
//   Message req = Message::request("REGISTER", "sip:example.com");
//   req.addHeader("Via", "SIP/2.0/WSS df7jal23ls0d.invalid;branch=z9hG4bK776asdhds;rport");
//   req.addHeader("Max-Forwards", "70");
//   ...
//   std::string wire = req.serialize(); // Content-Length is always written, from the body

#include "sip/message/expected.h"
#include "sip/message/header_values.h"
#include "sip/message/name_addr.h"
#include "sip/message/uri.h"
#include "sip/message/via.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zadi::sip {

namespace detail {
struct MessageStorage;
}

// One header line: the name as written and its value with surrounding white space removed and
// folded lines joined by a single space.
struct HeaderField {
    std::string_view name;
    std::string_view value;
};

class Message {
public:
    Message();
    static Message request(std::string_view method, std::string_view requestUri);
    static Message response(int statusCode, std::string_view reasonPhrase = {});

    bool isRequest() const { return statusCode_ == 0; }
    bool isResponse() const { return statusCode_ != 0; }

    // Request line. The method is case-sensitive, as on the wire.
    std::string_view method() const { return method_; }
    std::string_view requestUri() const { return requestUri_; }
    Expected<Uri> parsedRequestUri() const { return parseUri(requestUri_); }
    void setRequestUri(std::string_view uri);

    // Status line.
    int statusCode() const { return statusCode_; }
    std::string_view reasonPhrase() const { return reason_; }

    // Header access. Names are matched case-insensitively and compact forms count as their full
    // names, so header("From") also finds "f: ...".
    const std::vector<HeaderField>& headerFields() const { return headers_; }
    bool hasHeader(std::string_view name) const;
    // The first field of that name.
    std::optional<std::string_view> header(std::string_view name) const;
    // Every field of that name, one per header line, in order.
    std::vector<std::string_view> headers(std::string_view name) const;
    // Every element of a list header across all its lines: "Allow: INVITE, ACK" and a second
    // "Allow: BYE" give {"INVITE", "ACK", "BYE"}. Commas inside quotes and <> do not split.
    std::vector<std::string_view> headerValues(std::string_view name) const;

    void addHeader(std::string_view name, std::string_view value);
    // Inserts before the first field of that name, or at the top when there is none (for Via).
    void prependHeader(std::string_view name, std::string_view value);
    // Replaces every field of that name by one field (where the first one was, or at the end).
    void setHeader(std::string_view name, std::string_view value);
    // Returns how many fields were removed.
    std::size_t removeHeader(std::string_view name);

    // Body; setBody also sets Content-Type (removed when contentType is empty).
    std::string_view body() const { return body_; }
    void setBody(std::string_view body, std::string_view contentType);

    // Typed access to the headers every message carries.
    std::string_view callId() const;
    Expected<CSeq> cseq() const;
    Expected<NameAddr> from() const;
    Expected<NameAddr> to() const;
    Expected<std::vector<Via>> vias() const; // every Via, top first
    Expected<Via> topVia() const;
    Expected<ContactList> contacts() const; // empty list when there is no Contact
    // Expires header; nullopt when absent or unreadable.
    std::optional<uint32_t> expires() const;

    // The message as bytes for the wire: start line, header lines with canonical names,
    // Content-Length from the body, an empty line and the body.
    std::string serialize() const;

private:
    friend Expected<Message> parseMessage(std::string_view bytes);

    std::string_view keep(std::string_view text); // copies text into storage_, returns a view
    std::vector<HeaderField>::iterator findField(std::string_view name);

    // The received bytes and every text the program set, shared by copies of the message. Only
    // ever appended to, so the views below stay valid.
    std::shared_ptr<detail::MessageStorage> storage_;
    std::string_view method_;
    std::string_view requestUri_;
    int statusCode_ = 0;
    std::string_view reason_;
    std::vector<HeaderField> headers_;
    std::string_view body_;
    // The typed values read while parsing (kept in storage_) still match the headers.
    bool parsedValuesCurrent_ = false;
};

// Parses one complete message. Refuses, with a reason: a malformed start line or header line,
// an unsupported SIP version (responseCode 505), a Request-URI that is not a URI or is a SIP URI
// with headers, a missing, repeated or malformed Via, From, To, Call-ID or CSeq, a CSeq method
// that differs from the request method, a malformed Contact, Content-Type, Max-Forwards or Date,
// and a Content-Length that is repeated, not a number, or larger than the body (a body longer
// than Content-Length is cut to it; without Content-Length the rest of the frame is the body).
Expected<Message> parseMessage(std::string_view bytes);

// The 400 response a server sends for a request it could not parse, when the bytes are a
// request and its Via, From, To, Call-ID and CSeq can be read well enough to route the answer.
// nullopt for responses and for requests too broken to answer.
std::optional<Message> badRequestFor(std::string_view bytes, const Error& error);

// A response to `request` with its Via, From, To, Call-ID and CSeq copied (RFC 3261 section
// 8.2.6). The caller adds the To tag where the response needs one.
Message responseTo(const Message& request, int statusCode, std::string_view reasonPhrase = {});

// The standard reason phrase of a status code ("Unauthorized" for 401), "" when unknown.
std::string_view defaultReasonPhrase(int statusCode);

} // namespace zadi::sip
