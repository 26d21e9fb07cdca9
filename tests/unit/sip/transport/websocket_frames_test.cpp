// The WebSocket frame reader against what a server may send, well-formed or hostile, and the
// client's own frames.

#include "sip/transport/websocket_frames.h"

#include "printing/case_name.h"

#include <gtest/gtest.h>

using namespace zadi::sip::websocket;

namespace {

// A server frame: unmasked unless `mask` is given, the length in its shortest form unless
// `lengthBytes` forces 2 or 8 extra bytes.
std::string frame(std::uint8_t first, std::string_view payload, std::uint64_t announced = ~0ULL,
                  int lengthBytes = -1, bool mask = false) {
    // The all-ones default means "announce the real size". Any other value lets a header promise
    // bytes that do not follow, which is how the limits are tested without building huge payloads.
    const std::uint64_t length = announced == ~0ULL ? payload.size() : announced;
    // Up to 125 fits in the second byte itself, up to 65535 takes two extra bytes, and anything
    // above takes eight.
    if (lengthBytes < 0)
        lengthBytes = length < 126 ? 0 : length <= 0xFFFF ? 2 : 8;
    std::string out(1, static_cast<char>(first));
    // The top bit of the second byte marks a masked frame; the other seven hold the length, or 126
    // or 127 to announce the longer forms.
    const char maskBit = mask ? '\x80' : '\0';
    if (lengthBytes == 0)
        out += static_cast<char>(maskBit | static_cast<char>(length));
    else
        out += static_cast<char>(maskBit | (lengthBytes == 2 ? 126 : 127));
    // Writes the length with its highest byte first: 300 in two bytes is 01 2C. With no extra
    // bytes the shift starts at -8 and the loop does not run.
    for (int shift = 8 * (lengthBytes - 1); shift >= 0; shift -= 8)
        out += static_cast<char>((length >> shift) & 0xFF);
    if (mask)
        out += std::string(4, '\0'); // a zero key leaves the payload as it is
    return out + std::string(payload);
}

std::vector<Incoming> readAll(const std::string& bytes, Limits limits = {}) {
    FrameReader reader(limits);
    std::vector<Incoming> out;
    reader.read(bytes, out);
    return out;
}

TEST(WebSocketFrames, WholeAndFragmentedMessagesWithControlFramesBetween) {
    // In the first byte 0x80 marks a final frame and the low four bits give the opcode, so 0x01,
    // 0x00 and 0x80 are the start, middle and end of one text message. The two-byte binary payload
    // needs its explicit length, because the literal begins with a zero byte.
    const std::string stream = frame(0x81, "OPTIONS") + frame(0x01, "INVITE sip:") +
                               frame(0x89, "hi") + frame(0x00, "201@pbx ") +
                               frame(0x80, "SIP/2.0") + frame(0x82, std::string("\0\1", 2)) +
                               frame(0x8A, "") + frame(0x81, "");
    // The same whether the bytes come at once or one by one.
    for (bool byteByByte : {false, true}) {
        // A reader keeps unfinished frames and messages between calls, so each pass needs a new
        // one.
        FrameReader reader;
        std::vector<Incoming> out;
        if (byteByByte)
            for (char c : stream)
                reader.read(std::string_view(&c, 1), out);
        else
            reader.read(stream, out);
        // Eight frames give six results, since three of them form one message.
        ASSERT_EQ(out.size(), 6u);
        EXPECT_EQ(out[0].kind, Incoming::Kind::Text);
        EXPECT_EQ(out[0].payload, "OPTIONS");
        // The ping arrived inside the fragmented message and is delivered at once, ahead of the
        // text that began before it.
        EXPECT_EQ(out[1].kind, Incoming::Kind::Ping);
        EXPECT_EQ(out[1].payload, "hi");
        EXPECT_EQ(out[2].kind, Incoming::Kind::Text);
        EXPECT_EQ(out[2].payload, "INVITE sip:201@pbx SIP/2.0");
        EXPECT_EQ(out[3].kind, Incoming::Kind::Binary);
        EXPECT_EQ(out[3].payload.size(), 2u);
        EXPECT_EQ(out[4].kind, Incoming::Kind::Pong);
        EXPECT_EQ(out[5].kind, Incoming::Kind::Text);
        EXPECT_TRUE(out[5].payload.empty());
        EXPECT_FALSE(reader.finished());
    }
}

TEST(WebSocketFrames, LengthsInEveryForm) {
    // The sizes sit on both sides of each change of form: 125 and 126, then 65535 and 65536.
    for (std::size_t size : {125u, 126u, 65535u, 65536u, 300000u}) {
        const auto out = readAll(frame(0x82, std::string(size, 'x')));
        ASSERT_EQ(out.size(), 1u) << size;
        EXPECT_EQ(out[0].payload.size(), size);
    }
}

struct Broken {
    const char* what;
    std::string bytes;
    CloseCode code;
};

class HostileFrames : public ::testing::TestWithParam<Broken> {};

// Each of these ends the reading with a violation naming the close code, after no more bytes
// than the stream shows (a header alone is enough for every limit).
TEST_P(HostileFrames, EndWithTheMatchingCloseCode) {
    // At most 1000 bytes for a frame and 1500 for a message: 1001 breaks the first, while
    // fragments of 900 and 700 each fit but add up to 1600.
    Limits limits{1000, 1500};
    // The frame added at the end must yield nothing, which shows that reading stops at the
    // violation.
    const auto out = readAll(GetParam().bytes + frame(0x81, "after"), limits);
    ASSERT_EQ(out.size(), 1u) << GetParam().what;
    EXPECT_EQ(out[0].kind, Incoming::Kind::Violation) << GetParam().what;
    EXPECT_EQ(out[0].code, static_cast<std::uint16_t>(GetParam().code)) << GetParam().what;
}

// Rows cut with substr keep only the header: 2 + 8 bytes for the 1 GiB frame, 2 + 2 for the
// shorter ones. The close code 03 ED is 1005, which stands for "no code received" and so may not
// appear in a frame.
INSTANTIATE_TEST_SUITE_P(
    Server, HostileFrames,
    ::testing::Values(
        Broken{"masked, refused on its first two bytes", std::string("\x81\x85", 2),
               CloseCode::ProtocolError},
        Broken{"a 1 GiB frame, refused on its header", frame(0x81, "", 1ULL << 30).substr(0, 10),
               CloseCode::TooBig},
        Broken{"frame over the frame limit", frame(0x81, "", 1001).substr(0, 4), CloseCode::TooBig},
        Broken{"fragments over the message limit",
               frame(0x01, std::string(900, 'a')) + frame(0x80, "", 700).substr(0, 4),
               CloseCode::TooBig},
        Broken{"reserved bits", frame(0xC1, "x"), CloseCode::ProtocolError},
        Broken{"unknown opcode", frame(0x83, "x"), CloseCode::ProtocolError},
        Broken{"fragmented ping", frame(0x09, "x"), CloseCode::ProtocolError},
        Broken{"ping over 125 bytes", frame(0x89, std::string(126, 'p')), CloseCode::ProtocolError},
        Broken{"continuation without a message", frame(0x80, "x"), CloseCode::ProtocolError},
        Broken{"new message inside a fragmented one", frame(0x01, "a") + frame(0x81, "b"),
               CloseCode::ProtocolError},
        Broken{"length not in its shortest form", frame(0x81, "abc", 3, 2),
               CloseCode::ProtocolError},
        Broken{"64-bit length with its top bit set", std::string("\x81\x7F\x80\0\0\0\0\0\0\0", 10),
               CloseCode::ProtocolError},
        Broken{"text that is not UTF-8", frame(0x81, "caf\xC3"), CloseCode::InvalidPayload},
        Broken{"Close with a one-byte body", frame(0x88, "\x03"), CloseCode::ProtocolError},
        Broken{"Close with a code never sent", frame(0x88, "\x03\xED"), CloseCode::ProtocolError},
        Broken{"Close reason that is not UTF-8", frame(0x88, "\x03\xE8\xFF"),
               CloseCode::InvalidPayload}),
    zadi::test::NamedBy<&Broken::what>{});

TEST(WebSocketFrames, CloseIsTheLastThingRead) {
    // The literal is split because b is a hex digit: written together, \xE8b would be read as a
    // single escape.
    auto out = readAll(frame(0x88, "\x03\xE8"
                                   "bye") +
                       frame(0x81, "late"));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].kind, Incoming::Kind::Close);
    // The first two payload bytes are the code, highest byte first: 03 E8 is 1000. The rest is the
    // reason.
    EXPECT_EQ(out[0].code, 1000);
    EXPECT_EQ(out[0].payload, "bye");
    out = readAll(frame(0x88, ""));
    ASSERT_EQ(out.size(), 1u);
    // An empty Close body is allowed and is reported with a code that stands for its absence.
    EXPECT_EQ(out[0].code, static_cast<std::uint16_t>(CloseCode::NoStatus));
}

TEST(WebSocketFrames, ClientFramesAreMaskedAndReadBack) {
    for (std::size_t size : {0u, 5u, 125u, 126u, 65535u, 65536u}) {
        const std::string payload(size, 'z');
        const std::string wire = clientFrame(Opcode::Text, payload, 0x11223344);
        ASSERT_GE(wire.size(), 6u);
        EXPECT_EQ(static_cast<unsigned char>(wire[0]), 0x81);
        EXPECT_TRUE(static_cast<unsigned char>(wire[1]) & 0x80) << "not masked";
        const std::size_t lengthBytes = size < 126 ? 0 : size <= 0xFFFF ? 2 : 8;
        // Two fixed bytes, the extra length bytes, the four-byte key and the payload: for 126
        // bytes that is 2 + 2 + 4 + 126 = 134.
        ASSERT_EQ(wire.size(), 2 + lengthBytes + 4 + size);
        const std::string key = wire.substr(2 + lengthBytes, 4);
        EXPECT_EQ(key, "\x11\x22\x33\x44");
        std::string unmasked = wire.substr(6 + lengthBytes);
        // Masking XORs each byte with the key byte at its position modulo four, so applying it
        // again restores the payload.
        for (std::size_t i = 0; i < unmasked.size(); ++i)
            unmasked[i] = static_cast<char>(unmasked[i] ^ key[i % 4]);
        EXPECT_EQ(unmasked, payload);
    }
    // A control frame holds at most 125 bytes and the code takes two, so at most 123 bytes of this
    // reason can stay. The code, 1009, is 03 F1.
    const std::string close = closePayload(CloseCode::TooBig, std::string(200, 'r') + "é");
    EXPECT_EQ(close.substr(0, 2), "\x03\xF1");
    EXPECT_LE(close.size(), 125u);
}

TEST(WebSocketFrames, Utf8IsCheckedStrictly) {
    // Covers characters of one, two, three and four bytes.
    EXPECT_TRUE(isValidUtf8("ação €𝄞"));
    // In order: two overlong spellings of a slash, a surrogate (U+D800), a value past U+10FFFF, a
    // sequence cut short, a continuation byte with no start, and a byte that UTF-8 never uses.
    for (const char* bad : {"\xC0\xAF", "\xE0\x80\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80",
                            "\xE2\x82", "\x80", "\xFF"})
        EXPECT_FALSE(isValidUtf8(bad)) << bad;
}

} // namespace
