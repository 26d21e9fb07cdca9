#include "codec_chain.h"

namespace zadi::media {

const std::vector<CodecChain>& supportedCodecs() {
    // PCMU/PCMA payloaders would fill an MTU per packet by default: 20 ms packets instead.
    // Opus carries in-band redundancy (each packet holds a coarser copy of the one before, sized
    // by the encoder's expected loss, which follows the far end's reports: loss_protection.h),
    // and the decoder rebuilds a lost packet from the next one; with no next packet either, it
    // conceals the gap. To do so the decoder holds every packet until the next arrives: measured
    // on loopback (bench/media_call_bench), mouth-to-ear 71-75 ms without it, 90-94 ms with it.
    // With neither, a lone lost packet is a 20 ms hole (tests/unit/media/lossy_link_test.cpp).
    static const std::vector<CodecChain> codecs{
        {"OPUS", 48000, 2, 111,
         "audioconvert ! audioresample ! opusenc name=opusenc audio-type=voice bitrate=32000 "
         "frame-size=20 inband-fec=true ! rtpopuspay pt=%PT%",
         "rtpopusdepay ! opusdec name=opusdec plc=true use-inband-fec=true"},
        {"PCMU", 8000, 1, 0,
         "audioconvert ! audioresample ! audio/x-raw,rate=8000,channels=1 ! mulawenc "
         "! rtppcmupay pt=%PT% min-ptime=20000000 max-ptime=20000000",
         "rtppcmudepay ! mulawdec"},
        {"PCMA", 8000, 1, 8,
         "audioconvert ! audioresample ! audio/x-raw,rate=8000,channels=1 ! alawenc "
         "! rtppcmapay pt=%PT% min-ptime=20000000 max-ptime=20000000",
         "rtppcmadepay ! alawdec"},
    };
    return codecs;
}

// The comparison is exact: "opus" in lower case finds nothing.
const CodecChain* chainFor(const std::string& name) {
    for (const CodecChain& c : supportedCodecs())
        if (c.name == name)
            return &c;
    return nullptr;
}

std::optional<sdp::Codec> chooseCodec(const std::vector<sdp::Codec>& offered) {
    // The offer's order wins over the table's: PCMA/8000 before OPUS/48000 gives PCMA. The offer's
    // own entry is returned, so its payload type is kept.
    for (const sdp::Codec& c : offered)
        if (const CodecChain* chain = chainFor(c.name); chain && chain->clockRate == c.clockRate)
            return c;
    return std::nullopt;
}

std::optional<sdp::Codec> chooseTelephoneEvent(const std::vector<sdp::Codec>& offered,
                                               const sdp::Codec& codec) {
    std::optional<sdp::Codec> any;
    for (const sdp::Codec& c : offered) {
        if (c.name != "TELEPHONE-EVENT")
            continue;
        // With OPUS at 48000, an offer of events at 8000 and then 48000 yields the second; with
        // 8000 alone, that one is returned after the loop.
        if (c.clockRate == codec.clockRate)
            return c;
        if (!any)
            any = c;
    }
    return any;
}

std::string rtpCaps(const sdp::Codec& codec) {
    std::string caps = "application/x-rtp,media=audio,encoding-name=" + codec.name +
                       ",clock-rate=" + std::to_string(codec.clockRate) +
                       ",payload=" + std::to_string(codec.payloadType);
    if (codec.name == "OPUS")
        caps += ",encoding-params=(string)2,minptime=(string)10,useinbandfec=(string)1";
    return caps;
}

} // namespace zadi::media
