// SDP rewriting for signalling: reading codecs, fingerprint and direction of a peer's description,
// hold re-offers, telephone-event, and completing a description from the engine.

#include "media/sdp_text.h"

#include "printing/case_name.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace zadi::media::sdp {
namespace {

// An answer as a gateway sends it: static PCMU without rtpmap, Opus, 8 kHz events, a
// session-level fingerprint and direction.
const std::string gatewayAnswer =
    "v=0\r\n"
    "o=- 42 7 IN IP4 203.0.113.5\r\n"
    "s=-\r\n"
    "c=IN IP4 203.0.113.5\r\n"
    "t=0 0\r\n"
    "a=fingerprint:SHA-1 4a:ad:b9:b1:3f:82:18:3b:54:02:12:df:3e:5d:49:6b:19:e5:7c:AB\r\n"
    "a=sendonly\r\n"
    "m=audio 30000 UDP/TLS/RTP/SAVPF 0 111 101\r\n"
    "a=rtpmap:111 opus/48000/2\r\n"
    "a=rtpmap:101 telephone-event/8000\r\n"
    "a=ice-ufrag:Xy12\r\n";

// A description straight from the engine: no usable address, trickle, one candidate cached.
const std::string engineOffer = "v=0\r\n"
                                "o=- 1111 0 IN IP4 0.0.0.0\r\n"
                                "s=-\r\n"
                                "t=0 0\r\n"
                                "a=ice-options:trickle\r\n"
                                "m=audio 9 UDP/TLS/RTP/SAVPF 111\r\n"
                                "c=IN IP4 0.0.0.0\r\n"
                                "a=sendrecv\r\n"
                                "a=rtpmap:111 OPUS/48000/2\r\n"
                                "a=candidate:1 1 UDP 2015363327 127.0.0.1 40000 typ host\r\n";

// Codecs come in the order of the payload list on the m= line, here 0, 111, 101. Payload 0 has no
// rtpmap in the sample, so its name and its rate of 8000 must come from the static assignment.
// Names are compared in upper case: "opus" in the text reads as "OPUS".
TEST(SdpText, ReadsCodecsFingerprintDirectionAndUfragOfAPeer) {
    const auto codecs = audioCodecs(gatewayAnswer);
    ASSERT_EQ(codecs.size(), 3u);
    EXPECT_EQ(codecs[0].name, "PCMU");
    EXPECT_EQ(codecs[0].clockRate, 8000);
    EXPECT_EQ(codecs[1].name, "OPUS");
    EXPECT_EQ(codecs[1].channels, 2);
    EXPECT_EQ(codecs[2].name, "TELEPHONE-EVENT");
    EXPECT_EQ(codecs[2].payloadType, 101);
    ASSERT_TRUE(fingerprint(gatewayAnswer));
    // The two halves are normalised in opposite ways: the hash name to lower case ("SHA-1" becomes
    // "sha-1") and the hex digits to upper case, so the mixed-case value in the sample has one
    // spelling to compare.
    EXPECT_EQ(fingerprint(gatewayAnswer)->algorithm, "sha-1");
    EXPECT_EQ(fingerprint(gatewayAnswer)->value,
              "4A:AD:B9:B1:3F:82:18:3B:54:02:12:DF:3E:5D:49:6B:19:E5:7C:AB");
    EXPECT_EQ(direction(gatewayAnswer), MediaDirection::SendOnly);
    EXPECT_EQ(iceUfrag(gatewayAnswer), "Xy12");
    // With no direction attribute at either level the answer is SDP's default, sendrecv, while a
    // missing fingerprint gives an empty result instead of a default.
    EXPECT_EQ(direction("v=0\r\nm=audio 9 RTP/AVP 0\r\n"), MediaDirection::SendRecv);
    EXPECT_FALSE(fingerprint("v=0\r\nm=audio 9 RTP/AVP 0\r\n"));
}

TEST(SdpText, FingerprintIsTheFirstOneTheEngineCanCheck) {
    // Builds a well-formed SHA-256 value: "00" plus 31 groups of ":0" and a digit makes 32 bytes,
    // 95 characters. The bad variants are cut from it: substr(3) drops the first "00:" and leaves
    // 31 bytes, "0G" replaces the last pair with something that is not hex, and a trailing ":"
    // starts a byte that never comes.
    std::string value = "00";
    for (int i = 1; i < 32; ++i)
        value += ":0" + std::to_string(i % 10);
    const std::string good = "a=fingerprint:sha-256 " + value + "\r\n";
    const std::string audio = "m=audio 9 UDP/TLS/RTP/SAVPF 0\r\n";
    // Unknown hashes, values of the wrong length or not hex, and missing values are passed over.
    for (const std::string& bad : std::vector<std::string>{
             "a=fingerprint:sha-999 " + value, "a=fingerprint:sha-256 " + value.substr(3),
             "a=fingerprint:sha-256 " + value.substr(0, value.size() - 2) + "0G",
             "a=fingerprint:sha-256 " + value + ":", "a=fingerprint:sha-256",
             "a=fingerprint:md5 00:11"}) {
        EXPECT_FALSE(fingerprint("v=0\r\n" + audio + bad + "\r\n")) << bad;
        // The good line follows the bad one in the same media section, so the reader has to go on
        // after an unusable fingerprint and not give up at the first.
        const auto picked = fingerprint("v=0\r\n" + audio + bad + "\r\n" + good);
        ASSERT_TRUE(picked) << bad;
        EXPECT_EQ(picked->value, value);
    }
    // The session level serves when the audio section has none usable.
    EXPECT_TRUE(fingerprint("v=0\r\n" + good + audio + "a=fingerprint:sha-999 00\r\n"));
}

// `line` is both the attribute expected in the rewritten text and the source of the case's name.
struct DirectionCase {
    MediaDirection direction;
    const char* line;
};

class HoldRewrite : public ::testing::TestWithParam<DirectionCase> {};

// The sample starts with sendonly at session level and no direction in its media section. The
// rewrite has to move the direction down into the section, so the SendOnly case changes the text
// as well, although the direction it reads back stays the same.
TEST_P(HoldRewrite, SetsEveryMediaSectionAndRaisesTheVersion) {
    const std::string rewritten = withDirection(gatewayAnswer, GetParam().direction);
    EXPECT_EQ(direction(rewritten), GetParam().direction);
    // The version is the third field of the o= line: 7 goes up to 8 while the session id 42 and
    // the address stay. A peer takes a re-offer as changed by that number.
    EXPECT_NE(rewritten.find("o=- 42 8 IN IP4 203.0.113.5\r\n"), std::string::npos) << rewritten;
    // The session-level line is gone, the media section has exactly one.
    const auto lines = splitLines(rewritten);
    // In the SendOnly case a count of 1 also shows that the old session-level line was removed,
    // since it has the same text as the new one.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), GetParam().line), 1);
    // The direction is put after the section's other attributes, here behind a=ice-ufrag.
    EXPECT_EQ(lines.back(), GetParam().line);
}

INSTANTIATE_TEST_SUITE_P(Directions, HoldRewrite,
                         ::testing::Values(DirectionCase{MediaDirection::SendOnly, "a=sendonly"},
                                           DirectionCase{MediaDirection::RecvOnly, "a=recvonly"},
                                           DirectionCase{MediaDirection::Inactive, "a=inactive"},
                                           DirectionCase{MediaDirection::SendRecv, "a=sendrecv"}),
                         zadi::test::NamedBy<&DirectionCase::line>{});

// A mirrored direction is the same stream seen from the other side: what one end only sends, the
// other only receives. Inactive and sendrecv look the same from both ends.
TEST(SdpText, MirroredSwapsOnlyOneWayDirections) {
    EXPECT_EQ(mirrored(MediaDirection::SendOnly), MediaDirection::RecvOnly);
    EXPECT_EQ(mirrored(MediaDirection::RecvOnly), MediaDirection::SendOnly);
    EXPECT_EQ(mirrored(MediaDirection::Inactive), MediaDirection::Inactive);
    EXPECT_EQ(mirrored(MediaDirection::SendRecv), MediaDirection::SendRecv);
}

// The payload number has to appear in two places, in the format list of the m= line and in an
// rtpmap, because a number missing from the m= line is not offered at all. The rate of 48000 is
// that of the Opus codec beside it.
TEST(SdpText, TelephoneEventIsAddedOnceWithItsRate) {
    const std::string once = withTelephoneEvent(engineOffer, 101, 48000);
    EXPECT_NE(once.find("m=audio 9 UDP/TLS/RTP/SAVPF 111 101\r\n"), std::string::npos) << once;
    EXPECT_NE(once.find("a=rtpmap:101 telephone-event/48000\r\na=fmtp:101 0-15\r\n"),
              std::string::npos);
    // A second call finds the event already there and must return the text unchanged, or 101 would
    // be listed twice.
    EXPECT_EQ(withTelephoneEvent(once, 101, 48000), once);
    const auto codecs = audioCodecs(once);
    EXPECT_EQ(codecs.back().name, "TELEPHONE-EVENT");
    EXPECT_EQ(codecs.back().clockRate, 48000);
}

TEST(SdpText, CompleteLocalNamesACandidateEverywhere) {
    // The new candidate arrives without the "a=" prefix and is added beside the cached one. It
    // becomes the default address although the cached loopback candidate has the higher priority
    // (2015363327 against 2015363000), so reachability decides and not the priority number. "987"
    // and 3 become session id and version of the o= line.
    const std::string done = completeLocal(
        engineOffer, {{"candidate:2 1 UDP 2015363000 192.0.2.7 40002 typ host"}}, "987", 3);
    EXPECT_NE(done.find("o=- 987 3 IN IP4 192.0.2.7\r\n"), std::string::npos) << done;
    EXPECT_NE(done.find("m=audio 40002 UDP/TLS/RTP/SAVPF 111\r\n"), std::string::npos);
    EXPECT_NE(done.find("c=IN IP4 192.0.2.7\r\n"), std::string::npos);
    // The cached candidate stays in the list even though it was not chosen as the default.
    EXPECT_NE(done.find("a=candidate:1 1 UDP 2015363327 127.0.0.1 40000 typ host\r\n"),
              std::string::npos);
    EXPECT_NE(done.find("a=candidate:2 1 UDP"), std::string::npos);
    // The finished text holds the whole candidate list, so it says that no more will follow and
    // the trickle option has to go.
    EXPECT_NE(done.find("a=end-of-candidates\r\n"), std::string::npos);
    EXPECT_EQ(done.find("trickle"), std::string::npos);
    EXPECT_EQ(done.find("0.0.0.0"), std::string::npos);
    // A candidate already in the description is not repeated.
    const std::string again =
        completeLocal(done, {{"candidate:1 1 UDP 2015363327 127.0.0.1 40000 typ host"}}, "987", 4);
    // First and last occurrence coincide, so the candidate stands there once. The port is part of
    // the search text to keep an address on a c= or o= line from counting.
    EXPECT_EQ(again.find("127.0.0.1 40000"), again.rfind("127.0.0.1 40000"));
}

// Drops the loopback candidate cached in the engine's offer, so that a case is decided by its own
// candidates alone; otherwise the case with an empty list would still have one to choose.
std::string withoutCandidates(const std::string& sdp) {
    std::vector<std::string> kept;
    for (const std::string& line : splitLines(sdp))
        if (line.rfind("a=candidate:", 0) != 0)
            kept.push_back(line);
    return joinLines(kept);
}

// Candidates as handed to completeLocal, and the whole c= line they should lead to.
struct DefaultCase {
    std::vector<std::string> candidates;
    const char* connection;
};

class DefaultAddress : public ::testing::TestWithParam<DefaultCase> {};

// Reachable kinds first; among host candidates IPv4 before IPv6, loopback last.
TEST_P(DefaultAddress, PicksTheMostReachableCandidate) {
    const std::string done =
        completeLocal(withoutCandidates(engineOffer), {GetParam().candidates}, "1", 1);
    // The line end is part of the match, so a longer address that merely begins with the expected
    // one does not pass.
    EXPECT_NE(done.find(std::string(GetParam().connection) + "\r\n"), std::string::npos) << done;
}

INSTANTIATE_TEST_SUITE_P(
    Candidates, DefaultAddress,
    ::testing::Values(DefaultCase{{"candidate:1 1 UDP 9 127.0.0.1 1 typ host",
                                   "candidate:2 1 UDP 9 2001:db8::5 2 typ host"},
                                  "c=IN IP6 2001:db8::5"},
                      DefaultCase{{"candidate:2 1 UDP 9 2001:db8::5 2 typ host",
                                   "candidate:3 1 UDP 9 192.0.2.9 3 typ host"},
                                  "c=IN IP4 192.0.2.9"},
                      DefaultCase{
                          {"candidate:3 1 UDP 9 192.0.2.9 3 typ host",
                           "candidate:4 1 UDP 9 198.51.100.4 4 typ srflx raddr 192.0.2.9 rport 3"},
                          "c=IN IP4 198.51.100.4"},
                      DefaultCase{{"candidate:5 2 UDP 9 192.0.2.9 5 typ host",
                                   "candidate:6 1 TCP 9 192.0.2.10 6 typ host tcptype active",
                                   "candidate:7 1 UDP 9 127.0.0.1 7 typ host"},
                                  "c=IN IP4 127.0.0.1"},
                      DefaultCase{{}, "c=IN IP4 0.0.0.0"}),
    zadi::test::NamedBy<&DefaultCase::connection>{});

// Both spellings are read, with and without "a=", and the transport is raised to upper case. The
// refused lines have, in order, a port above 65535, no "typ" keyword, a component that is not a
// number, and a different attribute.
TEST(SdpText, CandidateParsingRejectsMalformedLines) {
    EXPECT_TRUE(parseCandidate("a=candidate:1 1 udp 1 10.0.0.1 5000 typ host"));
    EXPECT_EQ(parseCandidate("candidate:1 1 udp 1 10.0.0.1 5000 typ host")->transport, "UDP");
    EXPECT_FALSE(parseCandidate("candidate:1 1 UDP 1 10.0.0.1 70000 typ host"));
    EXPECT_FALSE(parseCandidate("candidate:1 1 UDP 1 10.0.0.1 5000 host"));
    EXPECT_FALSE(parseCandidate("candidate:1 x UDP 1 10.0.0.1 5000 typ host"));
    EXPECT_FALSE(parseCandidate("a=ice-ufrag:abc"));
}

} // namespace
} // namespace zadi::media::sdp
