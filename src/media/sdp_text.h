#pragma once
// Reading and rewriting SDP text the way a SIP peer needs it: codecs and fingerprint of a remote
// description, hold direction, version bumps, telephone-event, and a complete local description
// with its candidates, connection address and origin line.

#include "media_direction.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zadi::media::sdp {

struct Codec {
    int payloadType = -1;
    std::string name; // upper case: "OPUS", "PCMU", "TELEPHONE-EVENT"
    int clockRate = 0;
    int channels = 1;
};

struct Fingerprint {
    std::string algorithm; // lower case: "sha-256"
    std::string value;     // upper-case hex pairs joined by ':'
};

// One "candidate:..." attribute value with the fields used for the default address.
struct Candidate {
    std::string attribute;
    int component = 0;
    std::string transport; // upper case
    std::string address;
    int port = 0;
    std::string type; // "host", "srflx", "prflx", "relay"
};

std::vector<std::string> splitLines(std::string_view sdp);
// Joins with CRLF, ending with one.
std::string joinLines(const std::vector<std::string>& lines);

std::optional<Candidate> parseCandidate(std::string_view attribute);
// Payload formats of the first audio section, in the order of its m= line.
std::vector<Codec> audioCodecs(std::string_view sdp);
// The largest offer the engine takes, and the most media sections in it: a voice call needs one
// audio section, and a few more (video, a data channel) are answered as refused. Past these an
// offer is refused before any media work, so a hostile one costs no more than reading it.
inline constexpr std::size_t kMaxOfferBytes = 32 * 1024;
inline constexpr std::size_t kMaxMediaSections = 4;

// Why the engine could never answer `offer` (too large, too many media sections, no audio
// section, no usable DTLS fingerprint, none of Opus, PCMU or PCMA); empty when it may.
std::string offerProblem(std::string_view offer);
// The first usable fingerprint of the audio section, else of the session level: a hash the
// engine can check ("sha-1", "sha-256", "sha-384", "sha-512") with a value of its length.
std::optional<Fingerprint> fingerprint(std::string_view sdp);
// The audio section's direction, else the session-level one, else sendrecv.
MediaDirection direction(std::string_view sdp);
std::string_view directionName(MediaDirection direction);
// What the other side of an offer with `direction` answers (sendonly <-> recvonly).
MediaDirection mirrored(MediaDirection direction);
// The ICE user fragment of the audio section, else the session-level one; empty when none.
std::string iceUfrag(std::string_view sdp);

// Sets the direction of every media section (session-level direction lines go) and raises the
// origin's version, as a new offer or answer in the same session must.
std::string withDirection(std::string_view sdp, MediaDirection direction);
// Raises the session version in the o= line by one.
std::string withNextVersion(std::string_view sdp);
// Sets the value of every "a=<name>:" line, e.g. "setup" to "actpass" in a re-offer.
std::string withAttributeValue(std::string_view sdp, std::string_view name, std::string_view value);
// Adds telephone-event with payload type `pt` at `clockRate` to the audio section (format list,
// rtpmap and fmtp for events 0-15), unless that payload type is listed already.
std::string withTelephoneEvent(std::string_view sdp, int pt, int clockRate);

// Turns a description from the engine into one for signalling without trickle ICE: the origin
// line becomes "o=- <sessionId> <version> IN IP4|IP6 <address>", every media section carries all
// its candidates (`candidates[i]` for section i, added where missing), c= and the m= port name
// the default candidate, and the trickle option goes.
std::string completeLocal(std::string_view sdp,
                          const std::vector<std::vector<std::string>>& candidates,
                          std::string_view sessionId, std::uint64_t version);

} // namespace zadi::media::sdp
