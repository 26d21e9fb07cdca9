// Fuzzes the digest challenge parser with header values and the selection over a whole
// response.
#include "sip/auth/digest.h"
#include "sip/message/message.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace zadi::sip;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view value(reinterpret_cast<const char*>(data), size);
    auto challenge = parseDigestChallenge(value);
    if (challenge) {
        if (challenge->nonce.empty())
            std::abort();
    } else if (challenge.error().reason.empty()) {
        std::abort();
    }
    Message response = Message::response(size % 2 == 0 ? 401 : 407);
    response.addHeader(size % 2 == 0 ? "WWW-Authenticate" : "Proxy-Authenticate", value);
    (void)selectDigestChallenge(response);
    return 0;
}
