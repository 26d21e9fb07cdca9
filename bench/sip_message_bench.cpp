// Parse and serialize speed of the SIP message layer on three typical messages (a REGISTER
// challenge, an INVITE with SDP, a presence NOTIFY with a PIDF body), next to libosip2 parsing
// and writing the same bytes in the same process. Items per second = messages per second.
#include "sip/message/message.h"

#include <benchmark/benchmark.h>
#include <osipparser2/osip_parser.h>

#include <cstdlib>
#include <string>

namespace {

// Case 0: headers only. The empty line at the end closes the header section and has to stay even
// though there is no body.
const std::string kRegister401 =
    "SIP/2.0 401 Unauthorized\r\n"
    "Via: SIP/2.0/WSS df7jal23ls0d.invalid;rport=51834;received=203.0.113.7;"
    "branch=z9hG4bK5938171\r\n"
    "From: <sip:1001@pbx.example.com>;tag=iu0dqbk6cd\r\n"
    "To: <sip:1001@pbx.example.com>;tag=as0ac1b2e7\r\n"
    "Call-ID: 4qd0v2ldvdm2tk5ig9gcb6\r\n"
    "CSeq: 1 REGISTER\r\n"
    "Server: Asterisk PBX 18.10.0\r\n"
    "Allow: INVITE, ACK, CANCEL, OPTIONS, BYE, REFER, SUBSCRIBE, NOTIFY, INFO, PUBLISH, MESSAGE\r\n"
    "Supported: replaces, timer\r\n"
    "WWW-Authenticate: Digest algorithm=MD5, realm=\"asterisk\", nonce=\"4c6a3f4e\", "
    "qop=\"auth\", opaque=\"0c1f3a7b2d\"\r\n"
    "Content-Length: 0\r\n"
    "\r\n";

// Kept apart from the INVITE so that its size can be computed. It must stay above kInvite:
// constants in one file are initialised in order of definition, and kInvite reads both the size
// and the text of this one.
const std::string kSdp =
    "v=0\r\n"
    "o=- 4611731400430051336 2 IN IP4 127.0.0.1\r\n"
    "s=-\r\n"
    "t=0 0\r\n"
    "a=group:BUNDLE 0\r\n"
    "a=msid-semantic: WMS stream\r\n"
    "m=audio 9 UDP/TLS/RTP/SAVPF 111 0 8 101\r\n"
    "c=IN IP4 0.0.0.0\r\n"
    "a=rtcp:9 IN IP4 0.0.0.0\r\n"
    "a=candidate:1 1 UDP 2122260223 192.0.2.10 54400 typ host\r\n"
    "a=ice-ufrag:8hhY\r\n"
    "a=ice-pwd:asd88fgpdd777uzjYhagZg\r\n"
    "a=ice-options:trickle\r\n"
    "a=fingerprint:sha-256 19:E2:1C:3B:4B:9F:81:E6:B8:5C:F4:A5:A8:D8:73:04:BB:05:"
    "2F:70:9F:04:A9:0E:05:E9:26:33:E8:70:88:A2\r\n"
    "a=setup:actpass\r\n"
    "a=mid:0\r\n"
    "a=sendrecv\r\n"
    "a=rtcp-mux\r\n"
    "a=rtpmap:111 opus/48000/2\r\n"
    "a=fmtp:111 minptime=10;useinbandfec=1\r\n"
    "a=rtpmap:0 PCMU/8000\r\n"
    "a=rtpmap:8 PCMA/8000\r\n"
    "a=rtpmap:101 telephone-event/8000\r\n"
    "a=ssrc:3735928559 cname:4TOk42mSjXCkVIa6\r\n";

// Case 1: the longest header set of the three, plus a body. Content-Length comes from kSdp.size(),
// so the SDP can be edited without the header going out of step with it.
const std::string kInvite =
    "INVITE sip:2002@pbx.example.com SIP/2.0\r\n"
    "Via: SIP/2.0/WSS df7jal23ls0d.invalid;branch=z9hG4bK1937246\r\n"
    "Max-Forwards: 69\r\n"
    "To: <sip:2002@pbx.example.com>\r\n"
    "From: \"Alice Example\" <sip:1001@pbx.example.com>;tag=m8i2ohkq1d\r\n"
    "Call-ID: d4v4t7b8nq0l7gq1ptjh\r\n"
    "CSeq: 6893 INVITE\r\n"
    "Proxy-Authorization: Digest algorithm=MD5, username=\"1001\", realm=\"asterisk\", "
    "nonce=\"4c6a3f4e\", uri=\"sip:2002@pbx.example.com\", "
    "response=\"5b6a3cf41e0aa4bf49bd0d5bfbfdd3f6\", opaque=\"0c1f3a7b2d\", qop=auth, "
    "cnonce=\"t9n1u4g6cfph\", nc=00000001\r\n"
    "Contact: <sip:k2hd5r1a@df7jal23ls0d.invalid;transport=ws;ob>\r\n"
    "Allow: INVITE, ACK, CANCEL, BYE, UPDATE, MESSAGE, OPTIONS, REFER, INFO, NOTIFY\r\n"
    "Supported: outbound\r\n"
    "User-Agent: Softphone 0.1\r\n"
    "Content-Type: application/sdp\r\n"
    "Content-Length: " +
    std::to_string(kSdp.size()) + "\r\n\r\n" + kSdp;

// Body of the NOTIFY, defined before kNotify for the same reason as kSdp before kInvite.
const std::string kPidf =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
    "<presence xmlns=\"urn:ietf:params:xml:ns:pidf\" entity=\"sip:2002@pbx.example.com\">\r\n"
    "  <tuple id=\"2002\">\r\n"
    "    <status><basic>open</basic></status>\r\n"
    "    <contact priority=\"1\">sip:2002@pbx.example.com</contact>\r\n"
    "  </tuple>\r\n"
    "  <note>Ready</note>\r\n"
    "</presence>\r\n";

// Case 2: a request sent inside an existing dialog, so both From and To carry a tag.
const std::string kNotify = "NOTIFY sip:k2hd5r1a@df7jal23ls0d.invalid;transport=ws;ob SIP/2.0\r\n"
                            "Via: SIP/2.0/WSS 192.0.2.1:8089;branch=z9hG4bK0a7b1c2d;rport\r\n"
                            "Max-Forwards: 70\r\n"
                            "From: <sip:2002@pbx.example.com>;tag=as6b1f2e3a\r\n"
                            "To: <sip:1001@pbx.example.com>;tag=n2c4e6g8i0\r\n"
                            "Contact: <sip:2002@192.0.2.1:8089;transport=ws>\r\n"
                            "Call-ID: sub7f3kq9z1c2b0a\r\n"
                            "CSeq: 104 NOTIFY\r\n"
                            "User-Agent: Asterisk PBX 18.10.0\r\n"
                            "Event: presence\r\n"
                            "Subscription-State: active;expires=3599\r\n"
                            "Content-Type: application/pidf+xml\r\n"
                            "Content-Length: " +
                            std::to_string(kPidf.size()) + "\r\n\r\n" + kPidf;

// Maps a benchmark argument to its message. The order must match the labels in nameCase(), and the
// index is not checked, so the registered range has to stay within 0 to 2. Returning a reference
// keeps a string copy out of the callers.
const std::string& messageFor(int index) {
    static const std::string* messages[] = {&kRegister401, &kInvite, &kNotify};
    return *messages[index];
}

// Called after the timing loop, when iterations() holds the final count. One iteration handles one
// message, so items per second come out as messages per second.
void nameCase(benchmark::State& state) {
    static const char* names[] = {"register401", "invite_sdp", "notify_pidf"};
    state.SetLabel(names[state.range(0)]);
    state.SetItemsProcessed(state.iterations());
}

// Times a full parse together with the destruction of its result, since `parsed` goes out of scope
// on every pass. BM_ParseOsip counts the matching osip_message_free().
void BM_ParseOurs(benchmark::State& state) {
    const std::string& bytes = messageFor(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto parsed = zadi::sip::parseMessage(bytes);
        // Stops the whole run, so that a rejected message cannot show up as a very fast parse.
        if (!parsed)
            std::abort();
        // Makes the result count as used; otherwise the optimiser could drop work whose outcome
        // nobody reads.
        benchmark::DoNotOptimize(parsed);
    }
    nameCase(state);
}

// The counterpart of BM_ParseOurs. Allocating, filling and freeing the message all happen inside
// the loop, so the timing covers its whole life.
void BM_ParseOsip(benchmark::State& state) {
    const std::string& bytes = messageFor(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        osip_message_t* sip = nullptr;
        osip_message_init(&sip);
        // Zero means success in libosip2.
        if (osip_message_parse(sip, bytes.data(), bytes.size()) != 0)
            std::abort();
        benchmark::DoNotOptimize(sip);
        osip_message_free(sip);
    }
    nameCase(state);
}

// Parse, then read what a user agent reads of every message: top Via branch, CSeq, tags.
void BM_ParseAndReadOurs(benchmark::State& state) {
    const std::string& bytes = messageFor(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto parsed = zadi::sip::parseMessage(bytes);
        // These results are dereferenced without a check, so every message in the table needs a
        // Via, CSeq, From and To. The INVITE's To has no tag, as it opens a dialog.
        auto via = parsed->topVia();
        auto cseq = parsed->cseq();
        auto from = parsed->from();
        auto to = parsed->to();
        // Adding the values into one sum makes each read count as used with a single call.
        benchmark::DoNotOptimize(via->branch().size() + cseq->number + from->tag().size() +
                                 to->tag().size());
    }
    nameCase(state);
}

// Reads the same fields as BM_ParseAndReadOurs through libosip2; a field added to one has to be
// added to the other for the two rows to stay comparable.
void BM_ParseAndReadOsip(benchmark::State& state) {
    const std::string& bytes = messageFor(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        osip_message_t* sip = nullptr;
        osip_message_init(&sip);
        osip_message_parse(sip, bytes.data(), bytes.size());
        // Index 0 is the topmost Via. The pointers fetched from here on refer to parts of `sip`,
        // so they are not freed on their own and are invalid after osip_message_free().
        osip_via_t* via = nullptr;
        osip_message_get_via(sip, 0, &via);
        osip_generic_param_t* branch = nullptr;
        osip_via_param_get_byname(via, const_cast<char*>("branch"), &branch);
        osip_generic_param_t* fromTag = nullptr;
        osip_generic_param_t* toTag = nullptr;
        osip_from_get_tag(sip->from, &fromTag);
        osip_to_get_tag(sip->to, &toTag);
        // libosip2 keeps the CSeq number as text; converting it matches the numeric field read on
        // the other side.
        benchmark::DoNotOptimize(osip_atoi(sip->cseq->number));
        benchmark::DoNotOptimize(branch);
        benchmark::DoNotOptimize(fromTag);
        benchmark::DoNotOptimize(toTag);
        osip_message_free(sip);
    }
    nameCase(state);
}

void BM_SerializeOurs(benchmark::State& state) {
    // Parsed once, before the loop, so only writing is timed.
    const auto parsed = zadi::sip::parseMessage(messageFor(static_cast<int>(state.range(0))));
    for (auto _ : state) {
        std::string wire = parsed->serialize();
        benchmark::DoNotOptimize(wire);
    }
    nameCase(state);
}

// As in BM_SerializeOurs, one message is parsed before the loop and written on every pass. It must
// outlive the loop, so it is freed only afterwards.
void BM_SerializeOsip(benchmark::State& state) {
    const std::string& bytes = messageFor(static_cast<int>(state.range(0)));
    osip_message_t* sip = nullptr;
    osip_message_init(&sip);
    osip_message_parse(sip, bytes.data(), bytes.size());
    for (auto _ : state) {
        // Without this libosip2 hands back its cached copy of the received bytes.
        osip_message_force_update(sip);
        // osip_message_to_str() allocates the text and leaves it to the caller. Freeing it inside
        // the loop avoids growth over many iterations and counts the release, just as the
        // std::string in BM_SerializeOurs is destroyed on each pass.
        char* wire = nullptr;
        size_t length = 0;
        if (osip_message_to_str(sip, &wire, &length) != 0)
            std::abort();
        benchmark::DoNotOptimize(wire);
        osip_free(wire);
    }
    osip_message_free(sip);
    nameCase(state);
}

// libosip2 needs its parser tables set up before the first parse. Initialising this constant does
// that before main() starts; the value itself is not read.
const int kParserReady = parser_init();

} // namespace

// DenseRange(0, 2) runs a benchmark with arguments 0, 1 and 2, one per message. A fourth message
// needs an entry in both arrays above and a wider range on all six lines.
BENCHMARK(BM_ParseOurs)->DenseRange(0, 2);
BENCHMARK(BM_ParseOsip)->DenseRange(0, 2);
// The gap between these rows and the plain parse rows is roughly the cost of reading the fields.
BENCHMARK(BM_ParseAndReadOurs)->DenseRange(0, 2);
BENCHMARK(BM_ParseAndReadOsip)->DenseRange(0, 2);
BENCHMARK(BM_SerializeOurs)->DenseRange(0, 2);
BENCHMARK(BM_SerializeOsip)->DenseRange(0, 2);

// Supplies main(), which also accepts the library's own flags, such as --benchmark_filter to run a
// single case.
BENCHMARK_MAIN();
