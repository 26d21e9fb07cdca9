// Fuzzes the SIP message parser: any input is parsed or refused with a reason, and a parsed
// message serializes to bytes that parse again to the same wire form.
#include "sip/message/message.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace zadi::sip;

namespace {

void require(bool condition) {
    if (!condition)
        std::abort();
}

void touchTypedValues(const Message& m) {
    require(m.cseq().has_value());
    require(m.from().has_value());
    require(m.to().has_value());
    auto vias = m.vias();
    require(vias.has_value());
    for (const Via& via : *vias)
        require(parseVia(via.toString()).has_value());
    auto contacts = m.contacts();
    require(contacts.has_value());
    for (const NameAddr& contact : contacts->contacts)
        require(parseNameAddr(contact.toString()).has_value());
    (void)m.expires();
    (void)m.parsedRequestUri();
    for (std::string_view element : m.headerValues("Route"))
        (void)parseNameAddr(element);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    auto parsed = parseMessage(bytes);
    if (!parsed) {
        require(!parsed.error().reason.empty());
        if (auto reply = badRequestFor(bytes, parsed.error()))
            (void)reply->serialize();
        return 0;
    }
    touchTypedValues(*parsed);
    const std::string wire = parsed->serialize();
    auto again = parseMessage(wire);
    require(again.has_value());
    require(again->serialize() == wire);
    return 0;
}
