/*
 * Reads addresses of the From, To and Contact kind into display name, URI and header parameters,
 * and writes them back. Each list element goes through the single-address parser, which picks the
 * bracketed or the bare form and then reads the trailing parameters the same way for both. The
 * first failure ends parsing and is returned with its reason, so callers never get a partial list.
 */
#include "sip/message/name_addr.h"

#include "sip/message/lexer.h"

namespace zadi::sip {

using namespace detail;

namespace {

// display-name = *(token LWS) / quoted-string; the unquoted form is kept as written, with runs
// of white space reduced to one space. UTF-8 is taken unquoted too: some PBXs send caller names
// that way.
Expected<std::string> readTokenDisplayName(std::string_view text) {
    std::string name;
    text = trim(text);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (isWs(c)) {
            // Skipped while the name is empty or already ends in a space; the trim above rules out
            // a trailing one.
            if (!name.empty() && name.back() != ' ')
                name.push_back(' ');
        } else if (isTokenChar(c) || static_cast<unsigned char>(c) >= 0x80) {
            name.push_back(c);
        } else {
            return makeError("invalid character in display name");
        }
    }
    return name;
}

} // namespace

// An absent tag and an empty one look the same to the caller: both give an empty view.
std::string_view NameAddr::tag() const {
    const auto value = params.get("tag");
    return value ? *value : std::string_view{};
}

std::string NameAddr::toString() const {
    std::string out;
    // A name is written quoted even if it was read unquoted, and the URI is put in <> even if it
    // came bare. That keeps the URI's own parameters apart from the header parameters appended
    // after '>'.
    if (!displayName.empty()) {
        appendQuoted(out, displayName);
        out.push_back(' ');
    }
    out.push_back('<');
    out += uri.toString();
    out.push_back('>');
    params.appendTo(out);
    return out;
}

Expected<NameAddr> parseNameAddr(std::string_view text) {
    text = trim(text);
    if (text.empty())
        return makeError("empty address");
    NameAddr result;
    std::string_view afterUri;
    if (text.front() == '"' || text.find('<') != std::string_view::npos) {
        // name-addr: [display-name] "<" addr-spec ">"
        if (text.front() == '"') {
            // The code below relies on text now starting just past the closing quote, so a '<' or
            // '>' inside the quoted name cannot be taken for the address brackets.
            auto quoted = readQuoted(text);
            if (!quoted)
                return makeError("malformed display name: " + quoted.error().reason);
            result.displayName = std::move(*quoted);
            text = trimLeft(text);
            if (text.empty() || text.front() != '<')
                return makeError("expected '<' after display name");
        } else {
            // Always found: this branch is entered without a leading quote only when the text
            // contains '<'.
            const std::size_t open = text.find('<');
            auto name = readTokenDisplayName(text.substr(0, open));
            if (!name)
                return name.error();
            result.displayName = std::move(*name);
            text = text.substr(open);
        }
        const std::size_t close = text.find('>');
        if (close == std::string_view::npos)
            return makeError("missing '>' after address");
        // text starts at '<' here. For "<sip:a@b>;tag=1" close is 8, so the URI is the 7
        // characters "sip:a@b" and ";tag=1" is left for the parameters.
        auto uri = parseUri(text.substr(1, close - 1));
        if (!uri)
            return makeError("malformed address URI: " + uri.error().reason);
        result.uri = std::move(*uri);
        afterUri = text.substr(close + 1);
    } else {
        // addr-spec without <>: its ';' parameters belong to the header, and it cannot carry
        // URI headers.
        std::size_t end = 0;
        // "sip:a@b;tag=1" stops at index 7, which makes tag a header parameter and not a URI
        // parameter.
        while (end < text.size() && text[end] != ';' && !isWs(text[end]))
            ++end;
        const std::string_view spec = text.substr(0, end);
        if (spec.find('?') != std::string_view::npos || spec.find(',') != std::string_view::npos)
            return makeError("address with '?' or ',' must be enclosed in <>");
        auto uri = parseUri(spec);
        if (!uri)
            return makeError("malformed address URI: " + uri.error().reason);
        result.uri = std::move(*uri);
        afterUri = text.substr(end);
    }
    if (auto error = readParams(afterUri, result.params, "address"))
        return *error;
    return result;
}

Expected<std::vector<NameAddr>> parseNameAddrList(std::string_view text) {
    std::vector<NameAddr> out;
    for (std::string_view element : splitList(text)) {
        auto addr = parseNameAddr(element);
        if (!addr)
            return addr.error();
        out.push_back(std::move(*addr));
    }
    return out;
}

Expected<ContactList> parseContactList(std::string_view text) {
    ContactList list;
    // The star counts as a wildcard only when it is the whole value; contacts then stays empty, so
    // callers must check the flag to tell this from a list without entries.
    if (trim(text) == "*") {
        list.wildcard = true;
        return list;
    }
    auto contacts = parseNameAddrList(text);
    if (!contacts)
        return contacts.error();
    list.contacts = std::move(*contacts);
    return list;
}

} // namespace zadi::sip
