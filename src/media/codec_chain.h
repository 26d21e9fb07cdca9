#pragma once
// The audio codecs the engine speaks and the GStreamer chains that encode and decode them.

#include "sdp_text.h"

#include <optional>
#include <string>
#include <vector>

namespace zadi::media {

struct CodecChain {
    std::string name; // as in SDP, upper case
    int clockRate;
    int channels;
    int defaultPayloadType;
    std::string encoder; // raw audio in, RTP out; "%PT%" stands for the payload type
    std::string decoder; // RTP in, raw audio out
};

// Opus first, then PCMU and PCMA.
const std::vector<CodecChain>& supportedCodecs();

// The first codec of `offered` (in the offer's order) the engine speaks.
std::optional<sdp::Codec> chooseCodec(const std::vector<sdp::Codec>& offered);
// The telephone-event format to pair with `codec`: one at the codec's clock rate, else any.
std::optional<sdp::Codec> chooseTelephoneEvent(const std::vector<sdp::Codec>& offered,
                                               const sdp::Codec& codec);
const CodecChain* chainFor(const std::string& name);
// Caps text of an RTP stream of `codec`, for codec preferences and caps queries.
std::string rtpCaps(const sdp::Codec& codec);

} // namespace zadi::media
