/*
 * Parses a Via value from left to right and writes it back. parseVia eats the front of one view as
 * it goes: protocol, version and transport through the token helpers, then host, port and
 * parameters. Case is normalised on the way, upper for the transport and lower for the host, so
 * toString may differ from the text read. The accessors look up the stored parameters at each
 * call.
 */
#include "sip/message/via.h"

#include "sip/message/header_names.h"
#include "sip/message/lexer.h"

namespace zadi::sip {

using namespace detail;

namespace {

// Reads a token and the white space after it.
std::string_view readToken(std::string_view& text) {
    std::size_t n = 0;
    while (n < text.size() && isTokenChar(text[n]))
        ++n;
    const std::string_view token = text.substr(0, n);
    text = trimLeft(text.substr(n));
    return token;
}

// Leaves the text alone on failure. Together with readToken it accepts blanks round the slashes,
// as in "SIP / 2.0 / UDP".
bool readSlash(std::string_view& text) {
    if (text.empty() || text.front() != '/')
        return false;
    text = trimLeft(text.substr(1));
    return true;
}

} // namespace

// An absent branch and an empty one both give "".
std::string_view Via::branch() const {
    const auto value = params.get("branch");
    return value ? *value : std::string_view{};
}

std::optional<std::string_view> Via::received() const {
    return params.get("received");
}

std::optional<uint16_t> Via::rport() const {
    const auto value = params.get("rport");
    if (!value)
        return std::nullopt;
    const auto port = parseNumber(*value, 65535);
    if (!port)
        return std::nullopt;
    return static_cast<uint16_t>(*port);
}

std::string Via::toString() const {
    std::string out = protocolName;
    out.push_back('/');
    out += protocolVersion;
    out.push_back('/');
    out += transport;
    out.push_back(' ');
    out += host;
    if (port) {
        out.push_back(':');
        out += std::to_string(*port);
    }
    params.appendTo(out);
    return out;
}

Expected<Via> parseVia(std::string_view text) {
    text = trim(text);
    Via via;
    const std::string_view name = readToken(text);
    if (name.empty() || !readSlash(text))
        return makeError("malformed Via protocol");
    const std::string_view version = readToken(text);
    if (version.empty() || !readSlash(text))
        return makeError("malformed Via protocol");
    const std::string_view transport = readToken(text);
    if (transport.empty())
        return makeError("malformed Via transport");
    // Checked after all three parts have been read, so broken text gets the plain malformed error
    // and 505 is kept for a well-formed Via of another protocol or version.
    if (!equalsIgnoreCase(name, "SIP") || version != "2.0")
        return makeError("unsupported protocol in Via", 505);
    via.protocolName = "SIP";
    via.protocolVersion = std::string(version);
    via.transport = std::string(transport);
    for (char& c : via.transport)
        c = toUpper(c);

    std::size_t hostEnd = 0;
    if (!text.empty() && text.front() == '[') {
        hostEnd = text.find(']');
        if (hostEnd == std::string_view::npos)
            return makeError("unterminated IPv6 reference in Via");
        ++hostEnd;
    } else {
        // White space also ends the host, because blanks may stand before the colon: "host : 5060"
        // gives the host "host" and port 5060.
        while (hostEnd < text.size() && text[hostEnd] != ':' && text[hostEnd] != ';' &&
               !isWs(text[hostEnd]))
            ++hostEnd;
    }
    const std::string_view host = text.substr(0, hostEnd);
    if (!isHost(host))
        return makeError("invalid host in Via");
    via.host = toLowerCopy(host);
    text = trimLeft(text.substr(hostEnd));
    if (!text.empty() && text.front() == ':') {
        text = trimLeft(text.substr(1));
        std::size_t n = 0;
        while (n < text.size() && isDigit(text[n]))
            ++n;
        const auto port = parseNumber(text.substr(0, n), 65535);
        if (!port)
            return makeError("invalid port in Via");
        via.port = static_cast<uint16_t>(*port);
        text = text.substr(n);
    }
    if (auto error = readParams(text, via.params, "Via"))
        return *error;
    // A missing branch is accepted, but ";branch" and ";branch=" are both refused.
    if (const Param* branch = via.params.find("branch"); branch && branch->value.empty())
        return makeError("empty Via branch");
    // A bare ";rport" asks the server to fill in the port, so the number is checked just when a
    // value was written.
    if (const Param* rport = via.params.find("rport");
        rport && rport->hasValue && !parseNumber(rport->value, 65535))
        return makeError("invalid Via rport");
    return via;
}

Expected<std::vector<Via>> parseViaList(std::string_view text) {
    std::vector<Via> out;
    for (std::string_view element : splitList(text)) {
        // One bad element fails the whole list; the ones already parsed are dropped.
        auto via = parseVia(element);
        if (!via)
            return via.error();
        out.push_back(std::move(*via));
    }
    return out;
}

} // namespace zadi::sip
