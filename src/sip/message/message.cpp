/*
 * Holds a SIP message as views into storage it owns, and parses, edits and writes it. parseMessage
 * copies the bytes, lexes the copy, reads the start line, collects the headers and runs
 * validate(), which leaves the parsed CSeq, From, To and top Via in the storage. The typed getters
 * hand those out until a header changes, and parse the header text again after that. Editing adds
 * new text to the storage and repoints the views. For bytes that parseMessage refused,
 * badRequestFor tries to build an error reply from the lexed headers alone.
 */
#include "sip/message/message.h"

#include "sip/message/header_names.h"
#include "sip/message/lexer.h"
#include "sip/message/message_lexer.h"

#include <algorithm>
#include <forward_list>

namespace zadi::sip {

namespace detail {
// The received bytes and the texts set later; append-only, so views into them stay valid.
struct MessageStorage {
    // Assigned once, before lexing. Any later change could move the bytes and leave the views of
    // start line, headers and body dangling.
    std::string raw;
    // List nodes stay in place when others are added. In a vector, growth would move the strings,
    // and short ones keep their characters inside the string object, so views of them would break.
    std::forward_list<std::string> texts;
    // Read while checking a received message, handed out while its headers are unchanged.
    std::optional<CSeq> cseq;
    std::optional<NameAddr> from;
    std::optional<NameAddr> to;
    std::optional<Via> topVia;
};
} // namespace detail

using namespace detail;

namespace {

// Headers the parser checks, or that the serializer writes itself.
enum class Known {
    Other,
    Via,
    From,
    To,
    CallId,
    CSeq,
    ContentLength,
    ContentType,
    Contact,
    MaxForwards,
    Date
};

Known classify(std::string_view name) {
    struct Entry {
        std::string_view name;
        char compact;
        Known id;
    };
    // The letters repeat those of kCompactForms in header_names.cpp and must agree with them; 0
    // marks a header without a compact form.
    static constexpr Entry kEntries[] = {
        {"Via", 'v', Known::Via},
        {"From", 'f', Known::From},
        {"To", 't', Known::To},
        {"Call-ID", 'i', Known::CallId},
        {"CSeq", 0, Known::CSeq},
        {"Content-Length", 'l', Known::ContentLength},
        {"Content-Type", 'c', Known::ContentType},
        {"Contact", 'm', Known::Contact},
        {"Max-Forwards", 0, Known::MaxForwards},
        {"Date", 0, Known::Date},
    };
    if (name.empty())
        return Known::Other;
    const char first = toLower(name[0]);
    for (const Entry& e : kEntries) {
        // A one-letter name can only be a compact form. Longer names are compared in full only
        // when the first letter fits, which keeps the usual miss cheap.
        if (name.size() == 1) {
            if (first == e.compact)
                return e.id;
        } else if (first == toLower(e.name[0]) && equalsIgnoreCase(name, e.name)) {
            return e.id;
        }
    }
    return Known::Other;
}

bool isCallId(std::string_view value) {
    if (value.empty())
        return false;
    const std::size_t at = value.find('@');
    // The '@' is optional but needs text on both sides. Without one, `at` is npos and at + 1 wraps
    // to 0, which cannot equal the size of a non-empty value.
    if (at == 0 || at + 1 == value.size())
        return false;
    // Only the first '@' is exempt; a second one is no word character and refuses the value.
    for (std::size_t i = 0; i < value.size(); ++i)
        if (i != at && !isWordChar(value[i]))
            return false;
    return true;
}

// "SIP/2.0" with "SIP" in any case; other versions are answered with 505.
std::optional<Error> checkVersion(std::string_view version) {
    if (version.size() >= 4 && equalsIgnoreCase(version.substr(0, 4), "SIP/")) {
        if (version.substr(4) == "2.0")
            return std::nullopt;
        // Separates a well-formed but foreign version from garbage: "SIP/3.0" gets 505, and so
        // does "SIP/2.00", while "SIP/x" falls through to 400.
        const std::size_t dot = version.find('.', 4);
        if (dot != std::string_view::npos && parseNumber(version.substr(4, dot - 4), 999) &&
            parseNumber(version.substr(dot + 1), 999))
            return makeError("unsupported SIP version", 505);
    }
    return makeError("malformed SIP version");
}

std::optional<Error> parseStartLine(std::string_view line, std::string_view& method,
                                    std::string_view& uri, int& code, std::string_view& reason) {
    // The first four characters decide the kind of line. A status line fills only `code` and
    // `reason`, a request line only `method` and `uri`; the other outputs keep what the caller put
    // there.
    if (line.size() >= 4 && equalsIgnoreCase(line.substr(0, 4), "SIP/")) {
        const std::size_t sp = line.find(' ');
        if (sp == std::string_view::npos)
            return makeError("malformed status line");
        if (auto error = checkVersion(line.substr(0, sp)))
            return error;
        const std::string_view rest = line.substr(sp + 1);
        // The code must be exactly three characters, followed by a space or the end: "200" passes
        // with an empty reason, "2000" does not.
        if (rest.size() < 3 || (rest.size() > 3 && rest[3] != ' '))
            return makeError("malformed status code");
        const auto number = parseNumber(rest.substr(0, 3), 699);
        if (!number || *number < 100)
            return makeError("invalid status code");
        code = static_cast<int>(*number);
        reason = rest.size() > 4 ? rest.substr(4) : std::string_view{};
        return std::nullopt;
    }
    // Splits at the first and the last space, so extra spaces end up inside the URI and are
    // refused below. Equal positions mean that one of the three parts is missing.
    const std::size_t sp1 = line.find(' ');
    const std::size_t sp2 = line.rfind(' ');
    if (sp1 == std::string_view::npos || sp1 == sp2)
        return makeError("malformed request line");
    method = line.substr(0, sp1);
    uri = line.substr(sp1 + 1, sp2 - sp1 - 1);
    if (!isToken(method))
        return makeError("invalid method");
    if (auto error = checkVersion(line.substr(sp2 + 1)))
        return error;
    if (uri.empty() || uri.find_first_of(" \t") != std::string_view::npos)
        return makeError("malformed request line");
    // Parsed only to check it; the message keeps the URI as text, so a getter or serialize() gives
    // back what was received.
    auto parsed = parseUri(uri);
    if (!parsed)
        return makeError("invalid Request-URI: " + parsed.error().reason);
    // A "?name=value" part belongs in links that a client turns into a request, not in the request
    // line itself.
    if (parsed->isSip() && !parsed->headers.empty())
        return makeError("Request-URI must not carry headers");
    return std::nullopt;
}

Error headerError(std::string_view name, const Error& error) {
    // Passes on the status of the inner error, which makeError would otherwise reset to 400.
    return makeError("malformed " + std::string(name) + " header: " + error.reason,
                     error.responseCode);
}

// Checks the headers a message must carry and the ones the library reads.
std::optional<Error> validate(const Message& m, MessageStorage& values) {
    // Counts header lines, not values: one Via line with three entries counts once.
    int from = 0, to = 0, callId = 0, cseq = 0, via = 0, contentLength = 0;
    for (const HeaderField& field : m.headerFields()) {
        switch (classify(field.name)) {
        case Known::Via: {
            // Most Via lines hold one value: skip the list for them.
            if (field.value.find(',') == std::string_view::npos) {
                auto single = parseVia(field.value);
                if (!single)
                    return headerError("Via", single.error());
                // Only the first Via line fills the stored value, since that is the top one. Later
                // lines are still parsed, so a malformed one anywhere refuses the message.
                if (via++ == 0)
                    values.topVia = std::move(*single);
                break;
            }
            auto vias = parseViaList(field.value);
            if (!vias)
                return headerError("Via", vias.error());
            // Taking front() relies on parseViaList giving at least one value when it succeeds.
            if (via++ == 0)
                values.topVia = std::move(vias->front());
            break;
        }
        case Known::From:
        case Known::To: {
            const bool isFrom = classify(field.name) == Known::From;
            ++(isFrom ? from : to);
            auto addr = parseNameAddr(field.value);
            if (!addr)
                return headerError(isFrom ? "From" : "To", addr.error());
            (isFrom ? values.from : values.to) = std::move(*addr);
            break;
        }
        case Known::CallId:
            ++callId;
            if (!isCallId(field.value))
                return makeError("malformed Call-ID header");
            break;
        case Known::CSeq: {
            ++cseq;
            auto value = parseCSeq(field.value);
            if (!value)
                return headerError("CSeq", value.error());
            // Compared with case, as SIP methods are case-sensitive. A response has no method in
            // its start line, so there is nothing to compare.
            if (m.isRequest() && value->method != m.method())
                return makeError("CSeq method differs from the request method");
            values.cseq = std::move(*value);
            break;
        }
        case Known::ContentLength:
            // Only counted here; parseMessage reads the number later, when it can compare it with
            // the bytes that follow the headers.
            ++contentLength;
            break;
        case Known::ContentType:
            // The parsed value is dropped; this only makes sure that malformed text is refused now
            // and not when somebody reads it.
            if (auto media = parseMediaType(field.value); !media)
                return headerError("Content-Type", media.error());
            break;
        case Known::Contact:
            if (auto contacts = parseContactList(field.value); !contacts)
                return headerError("Contact", contacts.error());
            break;
        case Known::MaxForwards:
            if (!parseNumber(field.value, 0xFFFFFFFF))
                return makeError("malformed Max-Forwards header");
            break;
        case Known::Date:
            // The length test must come first: for a shorter value size() - 4 would wrap around
            // and substr would throw.
            if (field.value.size() < 4 || field.value.substr(field.value.size() - 4) != " GMT")
                return makeError("malformed Date header: the time zone must be GMT");
            break;
        case Known::Other:
            break;
        }
    }
    // Via may span several lines, so one is enough; From, To, Call-ID and CSeq must each appear
    // exactly once. Content-Length may be absent.
    if (via == 0)
        return makeError("missing Via header");
    if (from != 1)
        return makeError(from == 0 ? "missing From header" : "more than one From header");
    if (to != 1)
        return makeError(to == 0 ? "missing To header" : "more than one To header");
    if (callId != 1)
        return makeError(callId == 0 ? "missing Call-ID header" : "more than one Call-ID header");
    if (cseq != 1)
        return makeError(cseq == 0 ? "missing CSeq header" : "more than one CSeq header");
    if (contentLength > 1)
        return makeError("more than one Content-Length header");
    return std::nullopt;
}

void appendField(std::string& out, std::string_view name, std::string_view value) {
    out += name;
    out += ": ";
    out += value;
    out += "\r\n";
}

// Printable ASCII only, for a reason phrase built from an error text.
std::string sanitizedReason(std::string_view text) {
    std::string out;
    // Line breaks become spaces, so text quoted from the input cannot end the status line and
    // start a header of its own. Bytes above 0x7E also become spaces, whether char is signed or
    // not. The cut at 120 bounds the length.
    for (char c : text.substr(0, 120))
        out.push_back(c >= ' ' && c < 0x7F ? c : ' ');
    return out;
}

} // namespace

Message::Message()
    : storage_(std::make_shared<MessageStorage>()) {}

Message Message::request(std::string_view method, std::string_view requestUri) {
    Message m;
    m.method_ = m.keep(method);
    m.requestUri_ = m.keep(requestUri);
    return m;
}

Message Message::response(int statusCode, std::string_view reasonPhrase) {
    Message m;
    m.statusCode_ = statusCode;
    // A status that defaultReasonPhrase does not know leaves the reason empty, and serialize()
    // then writes the code followed by a bare space.
    m.reason_ = m.keep(reasonPhrase.empty() ? defaultReasonPhrase(statusCode) : reasonPhrase);
    return m;
}

// Copies `text` into the storage and returns a view of the copy, so callers may pass temporaries.
// Replaced texts are not freed one by one: setting a header again and again grows the storage for
// as long as it lives.
std::string_view Message::keep(std::string_view text) {
    if (text.empty())
        return {};
    storage_->texts.emplace_front(text);
    return storage_->texts.front();
}

void Message::setRequestUri(std::string_view uri) {
    requestUri_ = keep(uri);
}

// The iterator is good only until headers_ gains or loses a field, so callers must use it before
// changing the vector.
std::vector<HeaderField>::iterator Message::findField(std::string_view name) {
    for (auto it = headers_.begin(); it != headers_.end(); ++it)
        if (headerNameEquals(it->name, name))
            return it;
    return headers_.end();
}

bool Message::hasHeader(std::string_view name) const {
    return header(name).has_value();
}

// Returns the first match in message order. A header that is present but empty gives an empty
// view, not nullopt.
std::optional<std::string_view> Message::header(std::string_view name) const {
    for (const HeaderField& field : headers_)
        if (headerNameEquals(field.name, name))
            return field.value;
    return std::nullopt;
}

std::vector<std::string_view> Message::headers(std::string_view name) const {
    std::vector<std::string_view> out;
    for (const HeaderField& field : headers_)
        if (headerNameEquals(field.name, name))
            out.push_back(field.value);
    return out;
}

std::vector<std::string_view> Message::headerValues(std::string_view name) const {
    std::vector<std::string_view> out;
    // Splitting depends on the header: "Route: <sip:a>, <sip:b>" gives two values, while the comma
    // in "Date: Sat, 13 Nov" belongs to the value and must stay.
    const bool list = isListHeader(name);
    for (const HeaderField& field : headers_) {
        if (!headerNameEquals(field.name, name))
            continue;
        if (!list) {
            out.push_back(field.value);
            continue;
        }
        for (std::string_view element : splitList(field.value))
            if (!element.empty())
                out.push_back(element);
    }
    return out;
}

void Message::addHeader(std::string_view name, std::string_view value) {
    // Every header change clears this flag, even one to an unrelated header. Otherwise cseq(),
    // from(), to() and topVia() would go on returning what was parsed from the received text.
    parsedValuesCurrent_ = false;
    headers_.push_back(HeaderField{keep(name), keep(value)});
}

void Message::prependHeader(std::string_view name, std::string_view value) {
    parsedValuesCurrent_ = false;
    // The new field goes right before the first one of the same name, so a new Via becomes the top
    // one. Without such a field it goes to the very front.
    auto it = findField(name);
    if (it == headers_.end())
        it = headers_.begin();
    // keep() touches only the storage, so `it` is still valid when insert uses it.
    headers_.insert(it, HeaderField{keep(name), keep(value)});
}

void Message::setHeader(std::string_view name, std::string_view value) {
    parsedValuesCurrent_ = false;
    auto it = findField(name);
    if (it == headers_.end()) {
        addHeader(name, value);
        return;
    }
    // The first field is overwritten where it stands, which keeps its place among the others.
    // Passing a view of the old value is fine, as its text stays in the storage.
    it->name = keep(name);
    it->value = keep(value);
    const auto index = it - headers_.begin();
    // Removal starts after the field just written, since that one matches the name too. All later
    // duplicates go, so one field remains.
    auto rest = headers_.begin() + index + 1;
    headers_.erase(
        std::remove_if(rest, headers_.end(),
                       [&](const HeaderField& f) { return headerNameEquals(f.name, name); }),
        headers_.end());
}

std::size_t Message::removeHeader(std::string_view name) {
    parsedValuesCurrent_ = false;
    return std::erase_if(headers_,
                         [&](const HeaderField& f) { return headerNameEquals(f.name, name); });
}

void Message::setBody(std::string_view body, std::string_view contentType) {
    body_ = keep(body);
    // An empty type removes the header, so no type of an earlier body stays behind. Content-Length
    // needs no care here, because serialize() works it out from the body.
    if (contentType.empty())
        removeHeader("Content-Type");
    else
        setHeader("Content-Type", contentType);
}

std::string_view Message::callId() const {
    return header("Call-ID").value_or(std::string_view{});
}

Expected<CSeq> Message::cseq() const {
    // The stored value is returned as a copy, so a caller may change it without touching the
    // message. Messages built by hand have no stored value and take the slower way through the
    // header text.
    if (parsedValuesCurrent_ && storage_->cseq)
        return *storage_->cseq;
    const auto value = header("CSeq");
    if (!value)
        return makeError("missing CSeq header");
    return parseCSeq(*value);
}

Expected<NameAddr> Message::from() const {
    if (parsedValuesCurrent_ && storage_->from)
        return *storage_->from;
    const auto value = header("From");
    if (!value)
        return makeError("missing From header");
    return parseNameAddr(*value);
}

Expected<NameAddr> Message::to() const {
    if (parsedValuesCurrent_ && storage_->to)
        return *storage_->to;
    const auto value = header("To");
    if (!value)
        return makeError("missing To header");
    return parseNameAddr(*value);
}

Expected<std::vector<Via>> Message::vias() const {
    std::vector<Via> out;
    // Goes through the lines from top to bottom and keeps the order within each, so the first
    // entry is the top Via. One malformed line makes the whole result an error.
    for (std::string_view value : headers("Via")) {
        auto list = parseViaList(value);
        if (!list)
            return list.error();
        for (Via& via : *list)
            out.push_back(std::move(via));
    }
    if (out.empty())
        return makeError("missing Via header");
    return out;
}

Expected<Via> Message::topVia() const {
    if (parsedValuesCurrent_ && storage_->topVia)
        return *storage_->topVia;
    const auto value = header("Via");
    if (!value)
        return makeError("missing Via header");
    // Only the first Via line is parsed here, so unlike vias() this does not notice an error in a
    // later one.
    auto list = parseViaList(*value);
    if (!list)
        return list.error();
    return std::move(list->front());
}

Expected<ContactList> Message::contacts() const {
    // No Contact header at all gives an empty list, not an error; a "*" on any line sets the
    // wildcard for the whole result.
    ContactList all;
    for (std::string_view value : headers("Contact")) {
        auto list = parseContactList(value);
        if (!list)
            return list.error();
        all.wildcard = all.wildcard || list->wildcard;
        for (NameAddr& contact : list->contacts)
            all.contacts.push_back(std::move(contact));
    }
    return all;
}

std::optional<uint32_t> Message::expires() const {
    const auto value = header("Expires");
    if (!value)
        return std::nullopt;
    auto seconds = parseDeltaSeconds(*value);
    // A malformed value looks the same to the caller as a missing header.
    return seconds ? std::optional<uint32_t>(*seconds) : std::nullopt;
}

std::string Message::serialize() const {
    std::string out;
    // Only an estimate to avoid repeated growth: 64 covers a typical start line and the
    // Content-Length line, and the 4 added per field is for ": " and the line end. A longer start
    // line merely makes the string grow.
    std::size_t size = 64 + body_.size();
    for (const HeaderField& field : headers_)
        size += field.name.size() + field.value.size() + 4;
    out.reserve(size);
    if (isRequest()) {
        out += method_;
        out.push_back(' ');
        out += requestUri_;
        out += " SIP/2.0\r\n";
    } else {
        out += "SIP/2.0 ";
        out += std::to_string(statusCode_);
        out.push_back(' ');
        out += reason_;
        out += "\r\n";
    }
    for (const HeaderField& field : headers_) {
        // Compact names are written in full. This is also what lets the test below recognise a
        // stored "l" or "content-length".
        const std::string_view name = canonicalHeaderName(field.name);
        if (name != "Content-Length")
            appendField(out, name, field.value);
    }
    // The length comes from the actual body, whatever a stored header says, so the two cannot
    // disagree after setBody(). It is written even for an empty body, as 0.
    appendField(out, "Content-Length", std::to_string(body_.size()));
    out += "\r\n";
    out += body_;
    return out;
}

Expected<Message> parseMessage(std::string_view bytes) {
    Message m;
    // Copied before lexing so that every view taken below points into memory the message owns, and
    // the caller may reuse its buffer. The storage sits on the heap, so moving `m` out does not
    // disturb the views.
    m.storage_->raw.assign(bytes);
    LexedMessage lexed;
    if (auto error = lexMessage(m.storage_->raw, lexed))
        return *error;
    if (auto error =
            parseStartLine(lexed.startLine, m.method_, m.requestUri_, m.statusCode_, m.reason_))
        return *error;
    m.headers_.reserve(lexed.headers.size());
    std::optional<std::string_view> contentLength;
    for (const RawHeader& raw : lexed.headers) {
        // Unfolding builds new text that is not part of the received bytes, so keep() has to store
        // it; an unfolded value is simply a trimmed view into them.
        const std::string_view value = raw.folded ? m.keep(unfold(raw.value)) : trim(raw.value);
        m.headers_.push_back(HeaderField{raw.name, value});
        if (headerNameEquals(raw.name, "Content-Length"))
            contentLength = value;
    }
    if (auto error = validate(m, *m.storage_))
        return *error;
    // Set only after validate() has succeeded and filled the stored values. The headers are pushed
    // directly above, not through addHeader(), which would clear the flag.
    m.parsedValuesCurrent_ = true;
    // Without a Content-Length everything after the headers is the body.
    m.body_ = lexed.rest;
    if (contentLength) {
        const auto length = parseNumber(*contentLength, 0xFFFFFFFF);
        if (!length)
            return makeError("malformed Content-Length header");
        // A body cut short is refused, while surplus bytes are dropped: with a length of 10 and 12
        // bytes left, the body is the first 10.
        if (*length > lexed.rest.size())
            return makeError("Content-Length larger than the body");
        m.body_ = lexed.rest.substr(0, *length);
    }
    return m;
}

// Works on the raw bytes because parseMessage returns no message when it fails. nullopt means that
// no reply can or should be sent.
std::optional<Message> badRequestFor(std::string_view bytes, const Error& error) {
    LexedMessage lexed;
    // A set result is an error: if the text cannot even be split into lines and headers, there is
    // nothing to answer with.
    if (lexMessage(bytes, lexed))
        return std::nullopt;
    const std::string_view method = lexed.startLine.substr(0, lexed.startLine.find(' '));
    // SIP allows no response to an ACK or to another response. Without the latter rule, two peers
    // could keep answering each other's errors.
    if (!isToken(method) || method == "ACK" ||
        (lexed.startLine.size() >= 4 && equalsIgnoreCase(lexed.startLine.substr(0, 4), "SIP/")))
        return std::nullopt;
    Message reply = Message::response(error.responseCode, sanitizedReason(error.reason));
    int found = 0;
    for (std::string_view name : {"Via", "From", "To", "Call-ID", "CSeq"}) {
        bool any = false;
        for (const RawHeader& raw : lexed.headers) {
            if (!headerNameEquals(raw.name, name))
                continue;
            const std::string value = raw.folded ? unfold(raw.value) : std::string(trim(raw.value));
            // Values are copied without being parsed, so the reply can go out even when one of
            // them is the malformed header being complained about.
            reply.addHeader(canonicalHeaderName(name), value);
            any = true;
            // All Via lines are copied, since the response travels back along them. Of the other
            // headers only the first is taken, so a request refused for two From headers still
            // gets a reply with one.
            if (name != "Via")
                break;
        }
        found += any ? 1 : 0;
    }
    // Each name counts once, however many lines it had, so 5 means none is missing. Without all
    // five the sender could not match the reply to its request.
    if (found != 5)
        return std::nullopt;
    return reply;
}

Message responseTo(const Message& request, int statusCode, std::string_view reasonPhrase) {
    Message reply = Message::response(statusCode, reasonPhrase);
    for (const HeaderField& field : request.headerFields()) {
        const std::string_view name = canonicalHeaderName(field.name);
        // Testing canonical names catches compact forms too, and walking the request's fields
        // keeps the order of the Via lines. To is copied as it stands: no tag is added here.
        // Timestamp is echoed only in a 100.
        if (name == "Via" || name == "From" || name == "To" || name == "Call-ID" ||
            name == "CSeq" || (name == "Timestamp" && statusCode == 100))
            reply.addHeader(name, field.value);
    }
    return reply;
}

// The phrases are literals, so the views stay valid for the whole run of the program.
std::string_view defaultReasonPhrase(int statusCode) {
    switch (statusCode) {
    case 100:
        return "Trying";
    case 180:
        return "Ringing";
    case 181:
        return "Call Is Being Forwarded";
    case 182:
        return "Queued";
    case 183:
        return "Session Progress";
    case 200:
        return "OK";
    case 202:
        return "Accepted";
    case 300:
        return "Multiple Choices";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Moved Temporarily";
    case 380:
        return "Alternative Service";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 406:
        return "Not Acceptable";
    case 407:
        return "Proxy Authentication Required";
    case 408:
        return "Request Timeout";
    case 410:
        return "Gone";
    case 413:
        return "Request Entity Too Large";
    case 415:
        return "Unsupported Media Type";
    case 416:
        return "Unsupported URI Scheme";
    case 420:
        return "Bad Extension";
    case 421:
        return "Extension Required";
    case 423:
        return "Interval Too Brief";
    case 480:
        return "Temporarily Unavailable";
    case 481:
        return "Call/Transaction Does Not Exist";
    case 482:
        return "Loop Detected";
    case 483:
        return "Too Many Hops";
    case 484:
        return "Address Incomplete";
    case 486:
        return "Busy Here";
    case 487:
        return "Request Terminated";
    case 488:
        return "Not Acceptable Here";
    case 489:
        return "Bad Event";
    case 491:
        return "Request Pending";
    case 500:
        return "Server Internal Error";
    case 501:
        return "Not Implemented";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    case 504:
        return "Server Time-out";
    case 505:
        return "Version Not Supported";
    case 513:
        return "Message Too Large";
    case 600:
        return "Busy Everywhere";
    case 603:
        return "Decline";
    case 604:
        return "Does Not Exist Anywhere";
    case 606:
        return "Not Acceptable";
    default:
        // An unknown code gives an empty view and no guess from its class, so 299 does not become
        // "OK".
        return {};
    }
}

} // namespace zadi::sip
