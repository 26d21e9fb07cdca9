// The HTTP reply reader: every framing a gateway may use is read the same whole or a byte at a
// time, and every way of sending too much or something that is no reply is refused at the
// limit it passes, having taken in no more than that limit.

#include "app/services/central/http_reply_reader.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

using zadi::app::http::ReplyLimits;
using zadi::app::http::ReplyReader;
using State = ReplyReader::State;
using Failure = ReplyReader::Failure;

namespace {

// `text` compressed with a gzip (31) or zlib (15) header.
std::string compressed(const std::string& text, int windowBits = 31) {
    // Starts zeroed because zlib reads its allocator fields during init, and null there selects
    // zlib's own allocator.
    z_stream stream{};
    deflateInit2(&stream, 9, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
    // deflateBound gives the worst-case size for this stream's settings, so it has to follow
    // deflateInit2. With that much room a single deflate call using Z_FINISH can write the whole
    // stream, and total_out then trims the unused tail.
    std::string out(deflateBound(&stream, uLong(text.size())) + 32, '\0');
    // The const_cast is there because next_in may be declared non-const; deflate only reads the
    // input.
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = uInt(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// Chunk sizes go on the wire in hexadecimal without a 0x prefix, so 26 becomes "1a". Sixteen
// digits and the terminator fit in the buffer for a 64-bit size.
std::string hex(std::size_t value) {
    char buffer[20];
    std::snprintf(buffer, sizeof buffer, "%zx", value);
    return buffer;
}

// Holds the status line only: a case adds its own headers and then the blank line that ends them.
const std::string ok = "HTTP/1.1 200 OK\r\n";
const std::string gzipBody = compressed(R"({"auth":"ok"})");

struct Good {
    // Becomes the test's name suffix, so it must be unique within its table and free of spaces and
    // punctuation.
    const char* name;
    std::string bytes;
    bool closeAfter; // the body runs until the connection closes
    int status;
    std::string body;
};

class GoodReplyTest : public testing::TestWithParam<Good> {};

TEST_P(GoodReplyTest, IsReadTheSameWholeOrByteByByte) {
    const Good& c = GetParam();
    // One byte at a time puts a boundary inside every CRLF, size and compressed block; seven makes
    // boundaries fall mid-token while several bytes still arrive together.
    for (const std::size_t piece : {c.bytes.size(), std::size_t(1), std::size_t(7)}) {
        SCOPED_TRACE(piece);
        // A new reader for each piece size, since it carries its state from one read to the next.
        ReplyReader reader;
        State state = State::Reading;
        // The loop goes on after Done, so bytes past the end of a reply must leave both the state
        // and the body as they were. The "trailing junk" case depends on this.
        for (std::size_t at = 0; at < c.bytes.size(); at += piece)
            state = reader.read(std::string_view(c.bytes).substr(at, piece));
        // Without a length or chunks only the close marks the end, so the reader must still be
        // Reading after the last byte. The other cases never call close and must reach Done by
        // their framing alone.
        if (c.closeAfter) {
            EXPECT_EQ(state, State::Reading);
            state = reader.close();
        }
        ASSERT_EQ(state, State::Done) << reader.failureText();
        EXPECT_EQ(reader.status(), c.status);
        EXPECT_EQ(reader.body(), c.body);
    }
}

// Chunked joins 4 and 3 bytes into the 7 of {"a":1}, dropping the chunk extension and the trailer.
// InterimRepliesFirst skips a leading blank line and two 1xx replies, so the status is 200.
// NoContent declares 5 bytes, but a 204 has no body, so it must finish without waiting for them.
// In DeflateChunked the chunk size counts compressed bytes: the chunks are taken off before
// inflating.
INSTANTIATE_TEST_SUITE_P(
    Replies, GoodReplyTest,
    testing::Values(
        Good{"Length", ok + "Content-Length: 13\r\n\r\n{\"auth\":\"ok\"}trailing junk", false, 200,
             R"({"auth":"ok"})"},
        Good{"BareLineFeeds", "HTTP/1.0 404 Not Found\nContent-Length: 2\n\n{}", false, 404, "{}"},
        Good{"Chunked",
             ok + "Transfer-Encoding: chunked\r\n\r\n4;ext=1\r\n{\"a\"\r\n3\r\n:1}\r\n0\r\n"
                  "X-Trailer: t\r\n\r\n",
             false, 200, R"({"a":1})"},
        Good{"UntilClose", ok + "Content-Type: application/json\r\n\r\n[1,2]", true, 200, "[1,2]"},
        Good{"InterimRepliesFirst",
             "\r\nHTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 103 Early Hints\r\nLink: x\r\n\r\n" + ok +
                 "Content-Length: 2\r\n\r\n{}",
             false, 200, "{}"},
        Good{"NoContent", "HTTP/1.1 204 No Content\r\nContent-Length: 5\r\n\r\n", false, 204, ""},
        Good{"RepeatedEqualLength", ok + "Content-Length: 2\r\ncontent-length: 2\r\n\r\n{}", false,
             200, "{}"},
        Good{"Gzip",
             ok + "Content-Encoding: gzip\r\nContent-Length: " + std::to_string(gzipBody.size()) +
                 "\r\n\r\n" + gzipBody,
             false, 200, R"({"auth":"ok"})"},
        Good{"DeflateChunked",
             ok + "Content-Encoding: deflate\r\nTransfer-Encoding: chunked\r\n\r\n" +
                 hex(compressed("[true]", 15).size()) + "\r\n" + compressed("[true]", 15) +
                 "\r\n0\r\n\r\n",
             false, 200, "[true]"}),
    [](const auto& param) { return std::string(param.param.name); });

struct Bad {
    const char* name;
    std::string bytes;
    Failure failure;
    // Not owned: it points at a literal or at one of the constant strings below, which live as
    // long as the program.
    const char* text;
};

class BadReplyTest : public testing::TestWithParam<Bad> {};

TEST_P(BadReplyTest, IsRefusedWithItsReason) {
    ReplyReader reader;
    State state = reader.read(GetParam().bytes);
    // Cut-off replies are only known to be short once the connection closes. A reply already
    // refused by read keeps that first failure, as close is not called.
    if (state == State::Reading)
        state = reader.close();
    ASSERT_EQ(state, State::Failed);
    EXPECT_EQ(reader.failure(), GetParam().failure);
    EXPECT_EQ(reader.failureText(), GetParam().text);
}

const std::string tooLong = "Resposta do servidor acima de 1 MiB.";
const std::string malformed = "Resposta do servidor fora do padrão HTTP.";

// 1048577 and hex 100001 are both one byte over 1 MiB and are refused on the declared size, before
// any body arrives. HugeLength does not fit in 64 bits, so it counts as malformed rather than too
// large. ChunkWithoutItsEnd has "b" where the CRLF after its single byte belongs. GzipCutShort
// delivers all 10 bytes it declares, so the framing is whole and only the gzip stream is short:
// hence Malformed, not CutOff.
INSTANTIATE_TEST_SUITE_P(
    Replies, BadReplyTest,
    testing::Values(
        Bad{"NotHttp", "SSH-2.0-OpenSSH\r\n", Failure::Malformed, malformed.c_str()},
        Bad{"Http2", "HTTP/2 200\r\n\r\n", Failure::Malformed, malformed.c_str()},
        Bad{"ThreeDigitsNeeded", "HTTP/1.1 20 OK\r\n\r\n", Failure::Malformed, malformed.c_str()},
        Bad{"SwitchingProtocols", "HTTP/1.1 101 Switching\r\n\r\n", Failure::Unsupported,
            "O servidor quis trocar de protocolo."},
        Bad{"FoldedHeader", ok + "X-A: b\r\n c\r\n\r\n", Failure::Malformed, malformed.c_str()},
        Bad{"NoColon", ok + "Content-Length 2\r\n\r\n{}", Failure::Malformed, malformed.c_str()},
        Bad{"SpaceInName", ok + "Content-Length : 2\r\n\r\n{}", Failure::Malformed,
            malformed.c_str()},
        Bad{"DifferingLengths", ok + "Content-Length: 2\r\nContent-Length: 3\r\n\r\n{}",
            Failure::Malformed, "Resposta do servidor com dois tamanhos."},
        Bad{"NegativeLength", ok + "Content-Length: -1\r\n\r\n", Failure::Malformed,
            malformed.c_str()},
        Bad{"LengthPastTheLimit", ok + "Content-Length: 1048577\r\n\r\n", Failure::TooLarge,
            tooLong.c_str()},
        Bad{"HugeLength", ok + "Content-Length: 99999999999999999999999\r\n\r\n",
            Failure::Malformed, malformed.c_str()},
        Bad{"BadChunkSize", ok + "Transfer-Encoding: chunked\r\n\r\nzz\r\n", Failure::Malformed,
            malformed.c_str()},
        Bad{"ChunkPastTheLimit", ok + "Transfer-Encoding: chunked\r\n\r\n100001\r\n",
            Failure::TooLarge, tooLong.c_str()},
        Bad{"ChunkWithoutItsEnd", ok + "Transfer-Encoding: chunked\r\n\r\n1\r\nab\r\n",
            Failure::Malformed, malformed.c_str()},
        Bad{"CompressedTransfer", ok + "Transfer-Encoding: gzip, chunked\r\n\r\n",
            Failure::Unsupported, "Transferência não suportada: gzip, chunked."},
        Bad{"Brotli", ok + "Content-Encoding: br\r\nContent-Length: 1\r\n\r\nx",
            Failure::Unsupported, "Compressão não suportada: br."},
        Bad{"CompressedTwice", ok + "Content-Encoding: gzip, gzip\r\nContent-Length: 1\r\n\r\nx",
            Failure::Unsupported, "Compressão não suportada: gzip, gzip."},
        Bad{"NotGzip", ok + "Content-Encoding: gzip\r\nContent-Length: 4\r\n\r\nnope",
            Failure::Malformed, "Resposta comprimida ilegível."},
        Bad{"GzipCutShort",
            ok + "Content-Encoding: gzip\r\nContent-Length: 10\r\n\r\n" + gzipBody.substr(0, 10),
            Failure::Malformed, "Resposta comprimida incompleta."},
        Bad{"BodyCutShort", ok + "Content-Length: 10\r\n\r\n{}", Failure::CutOff,
            "Resposta do servidor cortada antes do fim."},
        Bad{"HeadersCutShort", ok + "Content-Le", Failure::CutOff,
            "Resposta do servidor cortada antes do fim."},
        Bad{"NothingAtAll", "", Failure::CutOff, "O servidor fechou a conexão sem responder."}),
    [](const auto& param) { return std::string(param.param.name); });

// Endless or huge parts of a reply, fed 16 KiB at a time as the client reads them: the reader
// stops within one piece of the limit it passes.
struct Flood {
    const char* name;
    std::string start;
    // Left empty when start already holds the entire reply.
    std::string repeated;
    Failure failure;
    const char* text;
    // Bytes allowed after start before the refusal, not counting the piece in which it happens.
    std::size_t takenAtMost;
};

class FloodTest : public testing::TestWithParam<Flood> {};

TEST_P(FloodTest, StopsAtTheLimit) {
    const Flood& c = GetParam();
    std::string piece;
    // Whole copies are added until 16 KiB is reached, so a piece may run over: a 4007-byte header
    // gives five copies, 20035 bytes. An empty string would never grow the piece, hence the first
    // condition.
    while (!c.repeated.empty() && piece.size() < (16 << 10))
        piece += c.repeated;
    ReplyReader reader;
    std::size_t fed = c.start.size();
    State state = reader.read(c.start);
    // The 64 MiB cap ends the loop for a reader that never refuses, and the assertion below then
    // fails instead of the test hanging.
    while (state == State::Reading && !piece.empty() && fed < (64 << 20)) {
        state = reader.read(piece);
        fed += piece.size();
    }
    ASSERT_EQ(state, State::Failed);
    EXPECT_EQ(reader.failure(), c.failure);
    EXPECT_EQ(reader.failureText(), c.text);
    // The last piece is counted in full even if the reader stopped at its first byte, so one piece
    // of slack is allowed.
    EXPECT_LE(fed, c.start.size() + c.takenAtMost + piece.size());
    // The body is bounded even after a failure: what was decoded before the refusal may not exceed
    // 1 MiB either.
    EXPECT_LE(reader.body().size(), std::size_t(1 << 20));
}

// 8 MiB of the character 0 shrinks to far less than 1 MiB, so its Content-Length is acceptable and
// only the inflated size can pass the limit.
const std::string zeros = compressed(std::string(8 << 20, '0'));

// Each case passes one limit while staying under the others. ManyHeaders reaches its 101st field
// after 808 bytes; LongHeaders passes 64 KiB at its 17th line, each line being under 8 KiB.
// InterimReplies shows that header bytes add up across 1xx replies. EndlessChunks may take 2 MiB
// because 10 bytes on the wire carry 5 of body. EndlessChunkSize is always a valid zero, so only
// the line length can stop it.
INSTANTIATE_TEST_SUITE_P(
    Floods, FloodTest,
    testing::Values(Flood{"HeaderLine", ok + "X-Filler: ", "a", Failure::TooLarge,
                          "Linha da resposta acima de 8 KiB.", 8 << 10},
                    Flood{"StatusLine", "HTTP/1.1 200 ", "OK", Failure::TooLarge,
                          "Linha da resposta acima de 8 KiB.", 8 << 10},
                    Flood{"ManyHeaders", ok, "X-A: b\r\n", Failure::TooLarge,
                          "Mais de 100 cabeçalhos na resposta.", 1 << 10},
                    Flood{"LongHeaders", ok, "X-A: " + std::string(4000, 'b') + "\r\n",
                          Failure::TooLarge, "Cabeçalhos da resposta acima de 64 KiB.", 64 << 10},
                    Flood{"InterimReplies", "", "HTTP/1.1 100 Continue\r\n\r\n", Failure::TooLarge,
                          "Cabeçalhos da resposta acima de 64 KiB.", 64 << 10},
                    Flood{"EndlessChunks", ok + "Transfer-Encoding: chunked\r\n\r\n",
                          "5\r\n[0,0]\r\n", Failure::TooLarge,
                          "Resposta do servidor acima de 1 MiB.", 2 << 20},
                    Flood{"EndlessChunkSize", ok + "Transfer-Encoding: chunked\r\n\r\n", "0",
                          Failure::TooLarge, "Linha da resposta acima de 8 KiB.", 8 << 10},
                    Flood{"UntilCloseBody", ok + "\r\n", "0,", Failure::TooLarge,
                          "Resposta do servidor acima de 1 MiB.", 1 << 20},
                    Flood{"DecompressionBomb",
                          ok + "Content-Encoding: gzip\r\nContent-Length: " +
                              std::to_string(zeros.size()) + "\r\n\r\n" + zeros,
                          "", Failure::TooLarge,
                          "Resposta do servidor acima de 1 MiB descomprimida.", 64 << 10}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(ReplyReaderLimits, AreTheCallersToChoose) {
    // The other limits leave room for this short reply, so only the body limit of 4 can be passed.
    ReplyReader reader(
        ReplyLimits{.lineLength = 64, .headerBytes = 256, .headerFields = 4, .body = 4});
    // Five declared bytes against a limit of 4 fail at the headers, with no body sent. The message
    // must quote the limit in use, here in bytes rather than MiB.
    EXPECT_EQ(reader.read(ok + "Content-Length: 5\r\n\r\n"), State::Failed);
    EXPECT_EQ(reader.failureText(), "Resposta do servidor acima de 4 bytes.");
}

} // namespace
