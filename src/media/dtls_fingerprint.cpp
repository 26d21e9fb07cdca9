/*
 * Cuts the first certificate out of PEM text, decodes its base64 to DER, hashes that and writes
 * the digest as upper-case hex pairs joined by colons. Each step that fails returns nothing, so a
 * caller must treat an empty result as no match.
 */
#include "dtls_fingerprint.h"

#include <glib.h>

#include <memory>

namespace zadi::media {

std::optional<std::string> certificateFingerprint(std::string_view pem,
                                                  std::string_view algorithm) {
    GChecksumType type;
    // Names are compared exactly, in lower case: "SHA-256" is unknown here.
    if (algorithm == "sha-1")
        type = G_CHECKSUM_SHA1;
    else if (algorithm == "sha-256")
        type = G_CHECKSUM_SHA256;
    else if (algorithm == "sha-384")
        type = G_CHECKSUM_SHA384;
    else if (algorithm == "sha-512")
        type = G_CHECKSUM_SHA512;
    else
        return std::nullopt;

    constexpr std::string_view begin = "-----BEGIN CERTIFICATE-----";
    constexpr std::string_view end = "-----END CERTIFICATE-----";
    const auto from = pem.find(begin);
    const auto to = pem.find(end);
    if (from == std::string_view::npos || to == std::string_view::npos || to < from)
        return std::nullopt;
    // Copied because g_base64_decode() needs zero-terminated text, which a string_view does not
    // promise; it skips the line breaks.
    const std::string body(pem.substr(from + begin.size(), to - from - begin.size()));
    gsize length = 0;
    std::unique_ptr<guchar, decltype(&g_free)> der(g_base64_decode(body.c_str(), &length), g_free);
    if (!der || length == 0)
        return std::nullopt;

    std::unique_ptr<GChecksum, decltype(&g_checksum_free)> sum(g_checksum_new(type),
                                                               g_checksum_free);
    g_checksum_update(sum.get(), der.get(), static_cast<gssize>(length));
    // 64 bytes hold the longest digest, SHA-512. digestLength goes in as the room available and
    // comes back as the bytes written, 20 for SHA-1.
    guint8 digest[64];
    gsize digestLength = sizeof digest;
    g_checksum_get_digest(sum.get(), digest, &digestLength);

    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (gsize i = 0; i < digestLength; ++i) {
        if (i)
            out += ':';
        // High half first: 0x4F becomes "4F".
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 0xF];
    }
    return out;
}

} // namespace zadi::media
