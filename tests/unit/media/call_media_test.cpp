// Two media sessions talking over loopback through a private PulseAudio daemon: what one side
// sends is heard (by frequency) at the other side's speaker, and hold, mute, volume, device
// switching, DTMF, statistics and the certificate check behave as a caller observes them.

#include "call_fixture.h"
#include "media/sdp_text.h"

#include "printing/case_name.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iostream>
#include <memory>
#include <thread>

namespace zadi::media {
namespace {

using namespace std::chrono_literals;
using test::CallMedia;
using test::Heard;
using test::hearsTone;
using test::isSilent;
using test::SinkProbe;
using test::TonePlayer;

// Searching with rfind from position 0 can match only at the start of the line, so a prefix that
// occurs later in a line does not remove it.
std::string withoutLines(const std::string& sdp, const std::string& prefix) {
    std::vector<std::string> kept;
    for (const std::string& line : sdp::splitLines(sdp))
        if (line.rfind(prefix, 0) != 0)
            kept.push_back(line);
    return sdp::joinLines(kept);
}

// Keeps only the named codec (and telephone-event) in the audio section of an offer.
std::string onlyCodec(const std::string& sdp, const std::string& name) {
    // Sorts payload types into those kept on the media line and those whose attributes go. With
    // OPUS as 111 and PCMU as 0, asking for "OPUS" gives keep = " 111" and drop = {"0"}.
    std::string keep;
    std::vector<std::string> drop;
    for (const sdp::Codec& c : sdp::audioCodecs(sdp)) {
        if (c.name == name || c.name == "TELEPHONE-EVENT")
            keep += " " + std::to_string(c.payloadType);
        else
            drop.push_back(std::to_string(c.payloadType));
    }
    std::vector<std::string> out;
    for (std::string line : sdp::splitLines(sdp)) {
        bool skip = false;
        // The space after the payload type makes the match exact: dropping 9 removes "a=rtpmap:9 "
        // but leaves "a=rtpmap:96 " alone.
        for (const std::string& pt : drop)
            for (const std::string attr : {"a=rtpmap:", "a=fmtp:", "a=rtcp-fb:"})
                skip = skip || line.rfind(attr + pt + " ", 0) == 0;
        if (line.rfind("m=audio ", 0) == 0) {
            // The searched text is 18 characters long, so the cut falls just after the profile and
            // the old payload list is replaced: "m=audio 5000 UDP/TLS/RTP/SAVPF 111 0" becomes
            // "m=audio 5000 UDP/TLS/RTP/SAVPF 111".
            const auto fields = line.substr(0, line.find(" UDP/TLS/RTP/SAVPF") + 18);
            line = fields + keep;
        }
        if (!skip)
            out.push_back(line);
    }
    return sdp::joinLines(out);
}

// Both microphones are fed by separate players instead of the "tone:" capture, so this covers the
// path from a real capture device. The first second is discarded as start-up, then both probes are
// read over the same second, which shows the two directions working at once.
TEST_F(CallMedia, EachSideHearsTheOthersMicrophone) {
    TonePlayer intoA("mic_a", 1000), intoB("mic_b", 600);
    auto a = session("mic_a.monitor", "spk_a");
    auto b = session("mic_b.monitor", "spk_b");
    connect(*a, *b);
    SinkProbe atA("spk_a"), atB("spk_b");
    pump(1s);
    atA.reset();
    atB.reset();
    pump(1s);
    const Heard bHears1000 = atB.heard(1000);
    const Heard aHears600 = atA.heard(600);
    EXPECT_TRUE(hearsTone(bHears1000));
    EXPECT_TRUE(hearsTone(aHears600));
    EXPECT_TRUE(failures_.empty());
}

// The answer uses the codec and payload type the offer puts first, and media flows with it.
class CodecChoice : public CallMedia, public ::testing::WithParamInterface<const char*> {};

TEST_P(CodecChoice, AnswererSendsWithTheOfferedCodec) {
    const std::string codec = GetParam();
    auto a = session("tone:1000", "spk_a");
    auto b = session("tone:600", "spk_b");
    // The edit runs on the offer and on the answer, so neither side is ever shown another audio
    // codec.
    connect(*a, *b, [&](std::string sdp) { return onlyCodec(sdp, codec); });
    const auto answered = sdp::audioCodecs(lastAnswer_);
    ASSERT_FALSE(answered.empty());
    EXPECT_EQ(answered.front().name, codec);
    // lastOffer_ still lists all the codecs, so it is filtered again to find the payload type that
    // b was really offered.
    EXPECT_EQ(answered.front().payloadType,
              sdp::audioCodecs(onlyCodec(lastOffer_, codec)).front().payloadType);
    SinkProbe atA("spk_a"), atB("spk_b");
    EXPECT_TRUE(hearsTone(listen(atB, 1000)));
    EXPECT_TRUE(hearsTone(listen(atA, 600)));
}

// These names are compared with the parsed codec names exactly, so they must be in the upper case
// that sdp::audioCodecs() yields.
INSTANTIATE_TEST_SUITE_P(Codecs, CodecChoice, ::testing::Values("OPUS", "PCMU", "PCMA"),
                         zadi::test::NamedByValue{});

TEST_F(CallMedia, ConnectsWhenTheBundleGroupIsDropped) {
    auto a = session("tone:1000", "spk_a");
    auto b = session("tone:600", "spk_b");
    // The line is taken from both descriptions, so neither side learns that the other supports
    // bundling.
    connect(*a, *b, [](std::string sdp) { return withoutLines(sdp, "a=group:BUNDLE"); });
    SinkProbe atB("spk_b");
    EXPECT_TRUE(hearsTone(listen(atB, 1000)));
}

TEST_F(CallMedia, EveryDescriptionCarriesCandidatesAndARealAddress) {
    auto a = session("tone:1000", "spk_a");
    auto b = session("tone:600", "spk_b");
    connect(*a, *b);
    // An offer made during a running call must be as complete as the first one, so it goes through
    // the same checks below.
    const SdpResult reoffer = QCoro::waitFor(a->createOffer());
    ASSERT_TRUE(reoffer.ok());
    for (const std::string& sdp : {lastOffer_, lastAnswer_, reoffer.sdp}) {
        EXPECT_NE(sdp.find("a=candidate:"), std::string::npos) << sdp;
        EXPECT_NE(sdp.find("c=IN IP4 127.0.0.1"), std::string::npos) << sdp;
        // Port 9 is the placeholder that trickle ICE puts on a media line before candidates are
        // known. Its absence, together with the candidate lines, shows that gathering ended before
        // the description was handed out.
        EXPECT_EQ(sdp.find("m=audio 9 "), std::string::npos) << sdp;
        EXPECT_EQ(sdp.find("trickle"), std::string::npos) << sdp;
        EXPECT_NE(sdp.find("telephone-event/"), std::string::npos) << sdp;
    }
    // In SDP the version line comes first and the origin line second, so index 1 is the "o=" line.
    EXPECT_NE(sdp::splitLines(lastOffer_)[1], sdp::splitLines(lastAnswer_)[1])
        << "the answer needs its own origin line";
}

// One way to silence what b's speaker plays. The name becomes part of the test's name, so it must
// be unique and hold only letters, digits or underscores.
struct Silencing {
    const char* name;
    std::function<void(MediaSession& a, MediaSession& b)> apply;
};

class SilenceAtB : public CallMedia, public ::testing::WithParamInterface<Silencing> {};

TEST_P(SilenceAtB, FarSpeakerGoesQuietAndComesBack) {
    auto a = session("tone:1000", "spk_a");
    auto b = session("tone:600", "spk_b");
    connect(*a, *b);
    SinkProbe atB("spk_b");
    // Sound has to be there first; otherwise the silence checked below could come from a call that
    // never carried audio.
    ASSERT_TRUE(hearsTone(listen(atB, 1000)));
    GetParam().apply(*a, *b);
    EXPECT_TRUE(isSilent(listen(atB, 1000)));
    // Both controls are put back whichever one was used, so a single body serves every case.
    a->setMuted(false);
    b->setVolume(1.0);
    EXPECT_TRUE(hearsTone(listen(atB, 1000)));
}

// The cases act at different ends: mute stops a from sending, while volume acts on b's playout. A
// volume of -3 has to behave like 0.
INSTANTIATE_TEST_SUITE_P(
    Controls, SilenceAtB,
    ::testing::Values(Silencing{"volume0", [](MediaSession&, MediaSession& b) { b.setVolume(0); }},
                      Silencing{"mute", [](MediaSession& a, MediaSession&) { a.setMuted(true); }},
                      Silencing{"volumeBelowZero",
                                [](MediaSession&, MediaSession& b) { b.setVolume(-3); }}),
    [](const auto& tested) { return std::string(tested.param.name); });

TEST_F(CallMedia, HoldStopsMediaAsTheDirectionSaysAndResumeBringsItBack) {
    auto a = session("tone:1000", "spk_a");
    auto b = session("tone:600", "spk_b");
    connect(*a, *b);
    SinkProbe atA("spk_a"), atB("spk_b");

    // A puts B on hold the way a SIP re-INVITE does: A sends, B only receives.
    auto reinvite = [&](MediaDirection direction) {
        // The direction is set before the offer is made because the offer is what carries it to b.
        // The answer must mirror it: SendOnly from a comes back as RecvOnly from b. An ASSERT that
        // fails in here leaves only the lambda.
        a->setDirection(direction);
        const SdpResult offer = QCoro::waitFor(a->createOffer());
        ASSERT_TRUE(offer.ok()) << offer.error;
        EXPECT_EQ(sdp::direction(offer.sdp), direction);
        const SdpResult answer = QCoro::waitFor(b->createAnswer(offer.sdp));
        ASSERT_TRUE(answer.ok()) << answer.error;
        EXPECT_EQ(sdp::direction(answer.sdp), sdp::mirrored(direction));
        ASSERT_TRUE(QCoro::waitFor(a->applyAnswer(answer.sdp)).ok());
    };

    // The steps run on one call, so each also tests leaving the previous state: one direction
    // stops, then both, then both return without a new connection.
    reinvite(MediaDirection::SendOnly);
    EXPECT_TRUE(hearsTone(listen(atB, 1000)));
    EXPECT_TRUE(isSilent(listen(atA, 600)));

    reinvite(MediaDirection::Inactive);
    EXPECT_TRUE(isSilent(listen(atB, 1000)));
    EXPECT_TRUE(isSilent(listen(atA, 600)));

    reinvite(MediaDirection::SendRecv);
    EXPECT_TRUE(hearsTone(listen(atB, 1000)));
    EXPECT_TRUE(hearsTone(listen(atA, 600)));
    EXPECT_TRUE(failures_.empty());
}

TEST_F(CallMedia, PlayoutDeviceSwitchMovesTheCallAndUnknownIdsAreRefused) {
    auto a = session("tone:1000", "spk_a");
    auto b = session("tone:600", "spk_b");
    connect(*a, *b);
    SinkProbe first("spk_b"), second("spk_b2");
    ASSERT_TRUE(hearsTone(listen(first, 1000)));

    // b captures a generated tone and not a device, yet an unknown source name must still be
    // refused.
    EXPECT_FALSE(b->selectPlayoutDevice("no_such_sink"));
    EXPECT_FALSE(b->selectCaptureDevice("no_such_source"));
    EXPECT_TRUE(hearsTone(listen(first, 1000))) << "a refused switch must not move the call";

    ASSERT_TRUE(b->selectPlayoutDevice("spk_b2"));
    EXPECT_TRUE(hearsTone(listen(second, 1000)));
    // Silence at the old speaker shows that the stream moved and was not merely copied to the new
    // one.
    EXPECT_TRUE(isSilent(listen(first, 1000)));
}

// What a shell command prints, for asking the sound server with pactl.
std::string output(const std::string& command) {
    // Collects standard output only. If the command cannot be started the text stays empty, which
    // is why callers check for an empty result before using it.
    std::string text;
    if (FILE* out = popen(command.c_str(), "r")) {
        char chunk[256];
        while (fgets(chunk, sizeof chunk, out))
            text += chunk;
        pclose(out);
    }
    return text;
}

// Choosing the devices a call already plays on keeps its canceller; a speaker stream that the
// sound server moved elsewhere goes back to the chosen speaker when it is chosen again.
TEST_F(CallMedia, ChoosingTheDevicesInUseKeepsTheRouteAndBringsBackAMovedStream) {
    auto a = session("mic_a.monitor", "spk_a", true);
    auto b = session("tone:600", "spk_b");
    connect(*a, *b);
    // A's speaker stream opens with the far end's first packets, after the call connected, and
    // is opened again as the decoder settles its format: the devices are in use once A plays.
    SinkProbe chosen("spk_a");
    ASSERT_TRUE(hearsTone(listen(chosen, 600))) << "A plays the far end";
    // Each line of this listing starts with the module's index. A canceller that was unloaded and
    // loaded again would get a new index, so comparing the text below detects a reload even if the
    // arguments are the same.
    const std::string cancellers = output("pactl list short modules | grep module-echo-cancel");
    ASSERT_FALSE(cancellers.empty());
    EXPECT_TRUE(a->selectCaptureDevice("mic_a.monitor"));
    EXPECT_TRUE(a->selectPlayoutDevice("spk_a"));
    EXPECT_EQ(output("pactl list short modules | grep module-echo-cancel"), cancellers);

    // A's speaker stream is the one client stream that does not play on B's speaker.
    const std::string stream =
        output("b=$(pactl list short sinks | awk '$2 == \"spk_b\" {print $1}'); pactl list short "
               "sink-inputs | awk -v b=\"$b\" '$4 ~ /protocol-native/ && $2 != b {print $1}'");
    // In the short listing of sink inputs the second column is the sink's index and the fourth the
    // driver. The driver filter leaves out streams that server modules such as the canceller
    // create themselves.
    ASSERT_FALSE(stream.empty()) << "no speaker stream of A";
    // The listing ends in a newline, which would split the shell command in two, so only the text
    // before it is used as the stream's index.
    ASSERT_EQ(
        std::system(
            ("pactl move-sink-input " + stream.substr(0, stream.find('\n')) + " spk_b2").c_str()),
        0);
    SinkProbe elsewhere("spk_b2");
    // Without this check the last part could pass on a stream that had never left "spk_a".
    ASSERT_TRUE(hearsTone(listen(elsewhere, 600))) << "the stream was moved";
    EXPECT_TRUE(a->selectPlayoutDevice("spk_a"));
    EXPECT_TRUE(hearsTone(listen(chosen, 600)));
    EXPECT_TRUE(isSilent(listen(elsewhere, 600)));
}

TEST_F(CallMedia, CaptureDeviceSwitchChangesWhatTheFarEndHears) {
    // Both tones play from the start, so the switch alone decides which one b hears: 1000 Hz
    // before it and 1500 Hz after.
    TonePlayer intoA("mic_a", 1000), intoB("mic_b", 1500);
    auto a = session("mic_a.monitor", "spk_a");
    auto b = session("tone:600", "spk_b");
    connect(*a, *b);
    SinkProbe atB("spk_b");
    ASSERT_TRUE(hearsTone(listen(atB, 1000)));
    ASSERT_TRUE(a->selectCaptureDevice("mic_b.monitor"));
    EXPECT_TRUE(hearsTone(listen(atB, 1500)));
}

TEST_F(CallMedia, DtmfSentByOneSideIsReceivedByTheOther) {
    auto a = session("tone:1000", "spk_a");
    auto b = session("tone:600", "spk_b");
    std::string received;
    QObject::connect(b.get(), &MediaSession::dtmfReceived, [&](char tone) { received += tone; });
    EXPECT_FALSE(a->sendDtmf('1', 100ms)) << "nothing to send on before negotiation";
    connect(*a, *b);
    // A character that is not a telephone key is refused even on a connected call, and the exact
    // comparison at the end shows that nothing was sent for it.
    EXPECT_FALSE(a->sendDtmf('x', 100ms));
    // The five tones are requested without waiting, so the session has to queue them. Comparing
    // the whole string checks their order as well as their arrival.
    for (char tone : std::string("19#*A"))
        EXPECT_TRUE(a->sendDtmf(tone, 100ms));
    EXPECT_TRUE(waitUntil([&] { return received.size() >= 5; }, 5s));
    EXPECT_EQ(received, "19#*A");
}

TEST_F(CallMedia, TamperedFingerprintEndsTheCall) {
    auto a = session("tone:1000", "spk_a");
    auto b = session("tone:600", "spk_b");
    // The exchange is written out because connect() would fail the test when the sessions do not
    // come up, which is the outcome wanted here.
    const SdpResult offer = QCoro::waitFor(a->createOffer());
    ASSERT_TRUE(offer.ok());
    const SdpResult answer = QCoro::waitFor(b->createAnswer(offer.sdp));
    ASSERT_TRUE(answer.ok());
    // Flip the first hex digit of the answer's fingerprint.
    std::string forged = answer.sdp;
    // The searched text is 22 characters long, so `at` is the first digit of the hash. An 'A'
    // becomes 'B' and any other digit becomes 'A', so the value changes while the line stays well
    // formed.
    const auto at = forged.find("a=fingerprint:sha-256 ") + 22;
    forged[at] = forged[at] == 'A' ? 'B' : 'A';
    bool up = false;
    QObject::connect(a.get(), &MediaSession::connected, [&] { up = true; });
    // Applying the answer succeeds because the text is valid; the mismatch shows only when the
    // peer's certificate is compared with it during the DTLS handshake. The test therefore waits
    // for a failure signal.
    ASSERT_TRUE(QCoro::waitFor(a->applyAnswer(forged)).ok());
    ASSERT_TRUE(waitUntil([&] { return !failures_.empty(); }));
    EXPECT_FALSE(up);
    EXPECT_TRUE(failures_.front().contains(QStringLiteral("fingerprint")))
        << failures_.front().toStdString();
    EXPECT_FALSE(a->sendDtmf('1', 100ms)) << "a failed session is closed";
}

TEST_F(CallMedia, DescriptionsWithoutFingerprintOrCommonCodecAreRefused) {
    auto a = session("tone:1000", "spk_a");
    auto b = session("tone:600", "spk_b");
    const SdpResult offer = QCoro::waitFor(a->createOffer());
    ASSERT_TRUE(offer.ok());
    // All three offers go to the same session b, so the last check also shows that two refusals
    // leave it able to answer.
    EXPECT_FALSE(QCoro::waitFor(b->createAnswer(withoutLines(offer.sdp, "a=fingerprint:"))).ok());
    EXPECT_FALSE(QCoro::waitFor(b->createAnswer(onlyCodec(offer.sdp, "G722"))).ok());
    EXPECT_TRUE(QCoro::waitFor(b->createAnswer(offer.sdp)).ok()) << "a refused offer loses nothing";
}

// The far end's tone comes back through A's speaker-to-microphone path; with the canceller on
// A's side the far end hears its own voice at least 20 dB quieter.
TEST_F(CallMedia, EchoCancellerRemovesTheFarEndsEcho) {
    // The path is created once, outside the lambda, so both runs are measured over the same echo.
    // The sessions are locals of the lambda, so the first call is gone before the second opens its
    // devices.
    test::EchoPath echo("spk_a", "mic_a");
    auto echoAtFarEnd = [&](bool cancel) {
        auto a = session("mic_a.monitor", "spk_a", cancel);
        auto b = session("tone:600", "spk_b");
        connect(*a, *b);
        // Nothing but a's stream plays on b's speaker, so 600 Hz heard there is b's own tone that
        // went through a's speaker and microphone and came back.
        SinkProbe atB("spk_b");
        pump(3s); // the canceller adapts
        return listen(atB, 600, 1500ms);
    };
    const Heard plain = echoAtFarEnd(false);
    const Heard cancelled = echoAtFarEnd(true);
    ASSERT_TRUE(hearsTone(plain)) << "the echo path must carry the far end's tone back";
    // Levels are in decibels, so the gain is a difference: an echo at -20 dB without the canceller
    // and -45 dB with it gives 25, which passes.
    const double enhancement = plain.levelDb - cancelled.levelDb;
    RecordProperty("echo_return_loss_enhancement_db", std::to_string(enhancement));
    std::cout << "echo return loss enhancement: " << enhancement << " dB\n";
    EXPECT_GE(enhancement, 20.0) << "without " << plain << ", with " << cancelled;
}

// Takes the first report that has both the type and the member, passing over reports of that type
// without it. The fallback text makes a failed comparison readable.
QString textMember(const std::vector<StatsReport>& reports, const char* type, const char* name) {
    for (const StatsReport& r : reports)
        if (r.type == QLatin1String(type) && r.values.contains(QLatin1String(name)))
            return r.values.value(QLatin1String(name)).toString();
    return QStringLiteral("(missing)");
}

// The sound server refuses a canceller whose microphone is the monitor of its speaker: the call
// then goes through the engine's own canceller, and its statistics say which one is in use.
struct CancellerCase {
    const char* capture;
    bool asked;
    const char* inUse;
};

class EchoCancellerChoice : public CallMedia,
                            public ::testing::WithParamInterface<CancellerCase> {};

TEST_P(EchoCancellerChoice, StatisticsNameTheCancellerInUse) {
    auto a = session(GetParam().capture, "spk_a", GetParam().asked);
    auto b = session("tone:600", "spk_b");
    connect(*a, *b);
    SinkProbe atA("spk_a");
    EXPECT_TRUE(hearsTone(listen(atA, 600))) << "the call carries audio whatever the canceller";
    const auto reports = QCoro::waitFor(a->statistics());
    EXPECT_EQ(textMember(reports, "media-source", "echoCanceller").toStdString(), GetParam().inUse);
}

// The first two rows both ask for a canceller and differ only in the microphone, which decides
// between the server's and the engine's. The third keeps the awkward microphone but asks for none,
// so "off" has to follow the request.
INSTANTIATE_TEST_SUITE_P(Cancellers, EchoCancellerChoice,
                         ::testing::Values(CancellerCase{"mic_a.monitor", true, "sound-server"},
                                           CancellerCase{"spk_a.monitor", true, "engine"},
                                           CancellerCase{"spk_a.monitor", false, "off"}),
                         [](const ::testing::TestParamInfo<CancellerCase>& param) {
                             std::string name = param.param.inUse;
                             // GoogleTest does not allow a hyphen in a test name, so
                             // "sound-server" becomes "soundserver".
                             name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
                             return name;
                         });

// Through the engine's canceller the microphone still reaches B: A's own voice (a tone played
// into A's speaker by someone else, so not in the canceller's reference) is heard once B is quiet.
// How much echo it takes off varies from run to run (1 to 53 dB seen on this path): recorded,
// not held to a figure.
TEST_F(CallMedia, EngineCancellerKeepsTheMicrophoneWhereTheServerWouldNotCancel) {
    TonePlayer nearEnd("spk_a", 1000);
    auto atFarEnd = [&](bool cancel, Heard& voice) {
        auto a = session("spk_a.monitor", "spk_a", cancel);
        auto b = session("tone:600", "spk_b");
        connect(*a, *b);
        SinkProbe atB("spk_b");
        pump(3s); // the canceller adapts
        const Heard echo = listen(atB, 600, 1500ms);
        // With b muted its tone no longer reaches a's speaker, which leaves the 1000 Hz voice as
        // the only tone to measure. The echo has to be read before this.
        b->setMuted(true);
        pump(1s);
        voice = listen(atB, 1000);
        return echo;
    };
    Heard voice;
    // Both runs write to the same `voice`, so after the second it holds the measurement taken
    // through the canceller. The check at the end relies on this order.
    const Heard plain = atFarEnd(false, voice);
    const Heard cancelled = atFarEnd(true, voice);
    // The bar is a share of 0.2 because the 1000 Hz voice takes up part of the same recording.
    ASSERT_GT(plain.toneShare, 0.2) << "the speaker's monitor must carry B's tone back";
    // Compared at 600 Hz alone: A's voice is in both recordings.
    const auto echoDb = [](const Heard& h) {
        // Adds the tone's share, in decibels, to the total level: -20 dB with a share of 0.1 gives
        // -30 dB at 600 Hz. The floor of 1e-9 keeps the logarithm finite when the share is zero
        // and limits the correction to -90 dB.
        return h.levelDb + 10 * std::log10(std::max(h.toneShare, 1e-9));
    };
    const double enhancement = echoDb(plain) - echoDb(cancelled);
    RecordProperty("engine_echo_return_loss_enhancement_db", std::to_string(enhancement));
    std::cout << "engine canceller, echo return loss enhancement: " << enhancement << " dB\n";
    EXPECT_TRUE(voice.tone(0.3)) << "A's voice at B through the canceller: " << voice;
}

// Returns -1 for a missing member, a value these counters and times cannot have. An upper bound
// alone would accept it, so each such check needs a lower bound beside it.
double member(const std::vector<StatsReport>& reports, const char* type, const char* name) {
    for (const StatsReport& r : reports)
        if (r.type == QLatin1String(type) && r.values.contains(QLatin1String(name)))
            return r.values.value(QLatin1String(name)).toDouble();
    return -1;
}

TEST_F(CallMedia, StatisticsGrowAndReportRoundTripTime) {
    auto a = session("tone:1000", "spk_a");
    auto b = session("tone:600", "spk_b");
    connect(*a, *b);
    pump(500ms);
    const auto first = QCoro::waitFor(a->statistics());
    // Counters are refreshed periodically: let packets arrive before the second reading.
    pump(500ms);
    std::vector<StatsReport> later;
    // The remote side's figures arrive with its RTCP reports, which are sent only now and then,
    // hence the long limit. `later` keeps the reading that met the condition and is used by the
    // checks below.
    ASSERT_TRUE(waitUntil(
        [&] {
            later = QCoro::waitFor(a->statistics());
            return member(later, "remote-inbound-rtp", "roundTripTime") > 0;
        },
        15s))
        << "no round-trip time from RTCP";
    // There may be several candidate pairs, and one that succeeded is enough.
    bool succeeded = false;
    for (const StatsReport& r : later)
        succeeded =
            succeeded || (r.type == QLatin1String("candidate-pair") &&
                          r.values.value(QStringLiteral("state")) == QStringLiteral("succeeded"));
    EXPECT_TRUE(succeeded);
    EXPECT_GT(member(later, "inbound-rtp", "packetsReceived"),
              member(first, "inbound-rtp", "packetsReceived"));
    // This also guards the comparison above, which would pass with a first reading of -1.
    EXPECT_GT(member(first, "inbound-rtp", "packetsReceived"), 0);
    EXPECT_GE(member(later, "inbound-rtp", "jitter"), 0);
    EXPECT_LT(member(later, "inbound-rtp", "jitter"), 1.0) << "jitter is in seconds";
    EXPECT_GE(member(later, "inbound-rtp", "packetsLost"), 0);
    EXPECT_LT(member(later, "remote-inbound-rtp", "roundTripTime"), 1.0) << "RTT is in seconds";
}

TEST_F(CallMedia, ClosingReleasesTheDevicesAtOnce) {
    auto a = session("tone:1000", "spk_a");
    auto b = session("tone:600", "spk_b");
    connect(*a, *b);
    SinkProbe atB("spk_b");
    ASSERT_TRUE(hearsTone(listen(atB, 1000)));
    // Closed explicitly while the object lives on, so the silence comes from close() and not from
    // the destructor, and the refusals below can be tested on a closed session.
    b->close();
    EXPECT_TRUE(isSilent(listen(atB, 1000, 500ms)));
    EXPECT_FALSE(b->selectPlayoutDevice("spk_b2"));
    EXPECT_FALSE(QCoro::waitFor(b->createOffer()).ok());
}

} // namespace
} // namespace zadi::media
