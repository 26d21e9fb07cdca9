#pragma once
// Fingerprint of a DTLS certificate as SDP writes it ("AB:CD:..." over the DER bytes), to check
// the certificate a peer presented against the fingerprint its description announced.

#include <optional>
#include <string>
#include <string_view>

namespace zadi::media {

// The fingerprint of the first certificate in `pem` with `algorithm` ("sha-1", "sha-256",
// "sha-384", "sha-512"); nothing for an unknown algorithm or unreadable PEM.
std::optional<std::string> certificateFingerprint(std::string_view pem, std::string_view algorithm);

} // namespace zadi::media
