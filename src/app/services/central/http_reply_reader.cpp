/*
 * Parses an HTTP/1.x reply from pieces of any size and keeps its status and decoded body within
 * the limits. read() lets step() eat the bytes according to step_: status line, headers, then a
 * body measured by chunks, by length or by the closing connection. takeLine() collects lines
 * across calls in line_, and bodyBytes() stores body bytes, through the Inflater when they are
 * compressed. state_ leaves Reading once, for Done or Failed, and later bytes are ignored. The
 * caller reports the end of the connection with close(), since a body without a length is complete
 * only then.
 */
#include "http_reply_reader.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cctype>

namespace zadi::app::http {

namespace {

std::string lowerTrimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return lower;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// The value of a hexadecimal chunk size, or -1 when it is none (or absurdly long).
long long hexValue(std::string_view text) {
    // Fifteen digits are 60 bits, so the sum cannot overflow a 64-bit value; "1a" gives 1 * 16 +
    // 10 = 26.
    if (text.empty() || text.size() > 15)
        return -1;
    long long value = 0;
    for (const char c : text) {
        const int digit = isDigit(c)               ? c - '0'
                          : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                          : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                                   : -1;
        if (digit < 0)
            return -1;
        value = value * 16 + digit;
    }
    return value;
}

// A header field name: visible characters other than the separators of HTTP.
bool isFieldName(std::string_view name) {
    return !name.empty() && std::all_of(name.begin(), name.end(), [](unsigned char c) {
        // The space is excluded too, so "Content-Length : 5" is refused for the blank before its
        // colon.
        return c > 32 && c < 127 &&
               std::string_view("\"(),/:;<=>?@[\\]{}").find(char(c)) == std::string_view::npos;
    });
}

std::string sizeText(std::size_t bytes) {
    if (bytes > 0 && bytes % (1 << 20) == 0)
        return std::to_string(bytes >> 20) + " MiB";
    if (bytes > 0 && bytes % (1 << 10) == 0)
        return std::to_string(bytes >> 10) + " KiB";
    return std::to_string(bytes) + " bytes";
}

} // namespace

// A gzip or zlib stream decoded into the body, which it never lets grow past the limit.
class ReplyReader::Inflater {
public:
    enum class Result { Ok, TooLarge, Bad };

    Inflater() {
        // 15 + 32: the largest window, with a gzip or a zlib header, whichever comes.
        valid_ = inflateInit2(&stream_, 15 + 32) == Z_OK;
    }
    ~Inflater() {
        if (valid_)
            inflateEnd(&stream_);
    }
    // zlib's inner state belongs to one z_stream; a copy would release it a second time.
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    bool ended() const { return ended_; }

    // Appends to what earlier calls decoded, and the limit holds for the whole of out. Input may
    // stop anywhere in the stream; stream_ keeps the place.
    Result inflate(std::string_view in, std::string& out, std::size_t limit) {
        if (!valid_)
            return Result::Bad;
        std::array<unsigned char, 16 << 10> buffer;
        while (!in.empty() && !ended_) {
            const std::size_t piece = std::min<std::size_t>(in.size(), 1 << 20);
            stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
            stream_.avail_in = uInt(piece);
            // A full buffer can mean that more output waits inside zlib, so the loop goes on even
            // without input: 40000 decoded bytes come out as 16384, 16384 and 7232.
            do {
                stream_.next_out = buffer.data();
                stream_.avail_out = uInt(buffer.size());
                const int result = ::inflate(&stream_, Z_NO_FLUSH);
                const std::size_t produced = buffer.size() - stream_.avail_out;
                // Tested before appending, so a small input that expands enormously is stopped
                // with out still within the limit.
                if (out.size() + produced > limit)
                    return Result::TooLarge;
                out.append(reinterpret_cast<const char*>(buffer.data()), produced);
                if (result == Z_STREAM_END)
                    ended_ = true;
                else if (result == Z_BUF_ERROR)
                    break; // no progress possible: everything given is taken
                else if (result != Z_OK)
                    return Result::Bad;
            } while (!ended_ && (stream_.avail_in > 0 || stream_.avail_out == 0));
            // After the end of the stream the rest of the body is ignored.
            in.remove_prefix(piece);
        }
        return Result::Ok;
    }

private:
    z_stream stream_{};
    bool valid_ = false;
    bool ended_ = false;
};

ReplyReader::ReplyReader(ReplyLimits limits)
    : limits_(limits) {}

ReplyReader::~ReplyReader() = default;

ReplyReader::State ReplyReader::read(std::string_view bytes) {
    if (!bytes.empty())
        started_ = true;
    // Each step takes at least one byte, because remaining_ is above zero whenever a counted body
    // is being read; that is what ends the loop.
    while (state_ == State::Reading && !bytes.empty())
        step(bytes);
    return state_;
}

ReplyReader::State ReplyReader::close() {
    if (state_ != State::Reading)
        return state_;
    // With a length of 100 and 60 bytes received, or in the middle of a chunk, the close is a cut.
    // finish() can still fail here, when a compressed stream has not ended.
    if (step_ == Step::Body && framing_ == Framing::UntilClose)
        finish();
    else if (!started_)
        fail(Failure::CutOff, "O servidor fechou a conexão sem responder.");
    else
        fail(Failure::CutOff, "Resposta do servidor cortada antes do fim.");
    return state_;
}

void ReplyReader::step(std::string_view& bytes) {
    switch (step_) {
    case Step::StatusLine:
        if (takeLine(bytes, true))
            statusLine();
        break;
    case Step::Headers:
    case Step::Trailers:
        if (takeLine(bytes, true))
            headerLine();
        break;
    case Step::ChunkSize:
        // Chunk lines are not counted as header bytes, since a long body can have many; the line
        // limit still applies.
        if (takeLine(bytes, false))
            chunkSize();
        break;
    case Step::ChunkEnd:
        if (takeLine(bytes, false)) {
            if (line_.empty())
                step_ = Step::ChunkSize;
            else
                fail(Failure::Malformed, "Resposta do servidor fora do padrão HTTP.");
        }
        break;
    case Step::Body:
    case Step::ChunkData: {
        // Never takes more than the current chunk or counted body: with 5 left and "hello\r\n0" at
        // hand it takes 5 and leaves 3 for the chunk end.
        const std::size_t count = framing_ == Framing::UntilClose
                                      ? bytes.size()
                                      : std::min<std::size_t>(remaining_, bytes.size());
        bodyBytes(bytes.substr(0, count));
        bytes.remove_prefix(count);
        if (framing_ != Framing::UntilClose)
            remaining_ -= count;
        // bodyBytes() may have failed, in which case the step must not move on.
        if (state_ == State::Reading && framing_ != Framing::UntilClose && remaining_ == 0) {
            if (step_ == Step::ChunkData)
                step_ = Step::ChunkEnd;
            else
                finish();
        }
        break;
    }
    }
    // Cleared only after the handler has read it; an unfinished line stays for the next read().
    if (lineComplete_) {
        line_.clear();
        lineComplete_ = false;
    }
}

// Returns true once line_ holds a whole line: "HTTP/1.1 20" gives false, and "0 OK\r\n" then
// completes it. headerBytes_ is not reset, so interim replies, headers and trailers share one
// allowance.
bool ReplyReader::takeLine(std::string_view& bytes, bool counted) {
    const std::size_t end = bytes.find('\n');
    const std::size_t taken = end == std::string_view::npos ? bytes.size() : end + 1;
    const std::string_view piece = bytes.substr(0, end == std::string_view::npos ? taken : end);
    bytes.remove_prefix(taken);
    if (counted) {
        headerBytes_ += taken;
        if (headerBytes_ > limits_.headerBytes) {
            fail(Failure::TooLarge,
                 "Cabeçalhos da resposta acima de " + sizeText(limits_.headerBytes) + ".");
            return false;
        }
    }
    // One more for the carriage return before the line feed.
    if (line_.size() + piece.size() > limits_.lineLength + 1) {
        fail(Failure::TooLarge, "Linha da resposta acima de " + sizeText(limits_.lineLength) + ".");
        return false;
    }
    line_.append(piece);
    if (end == std::string_view::npos)
        return false;
    if (!line_.empty() && line_.back() == '\r')
        line_.pop_back();
    lineComplete_ = true;
    return true;
}

void ReplyReader::statusLine() {
    if (line_.empty())
        return; // blank lines before a status line are allowed
    // "HTTP/1.1 200" is just 12 characters, so the reason phrase is optional; a thirteenth
    // character must be a space, which refuses "2000".
    const bool wellFormed = line_.size() >= 12 && line_.compare(0, 7, "HTTP/1.") == 0 &&
                            (line_[7] == '0' || line_[7] == '1') && line_[8] == ' ' &&
                            isDigit(line_[9]) && isDigit(line_[10]) && isDigit(line_[11]) &&
                            (line_.size() == 12 || line_[12] == ' ');
    if (!wellFormed || line_[9] == '0') {
        fail(Failure::Malformed, "Resposta do servidor fora do padrão HTTP.");
        return;
    }
    status_ = std::stoi(line_.substr(9, 3));
    // Below 200 it would pass for an interim reply in headersDone(), though what follows it would
    // no longer be HTTP/1.
    if (status_ == 101) {
        fail(Failure::Unsupported, "O servidor quis trocar de protocolo.");
        return;
    }
    // Fields of an interim reply must not mix with those of the final one.
    contentLength_.clear();
    transferEncoding_.clear();
    contentEncoding_.clear();
    step_ = Step::Headers;
}

void ReplyReader::headerLine() {
    if (line_.empty()) {
        if (step_ == Step::Trailers)
            finish();
        else
            headersDone();
        return;
    }
    if (++headerFields_ > limits_.headerFields) {
        fail(Failure::TooLarge,
             "Mais de " + std::to_string(limits_.headerFields) + " cabeçalhos na resposta.");
        return;
    }
    const std::size_t colon = line_.find(':');
    if (colon == std::string::npos || !isFieldName(std::string_view(line_).substr(0, colon))) {
        fail(Failure::Malformed, "Resposta do servidor fora do padrão HTTP.");
        return;
    }
    // Trailers are counted and checked but dropped, as framing and encoding are settled by now.
    if (step_ == Step::Trailers)
        return;
    const std::string name = lowerTrimmed(std::string_view(line_).substr(0, colon));
    const std::string value = lowerTrimmed(std::string_view(line_).substr(colon + 1));
    // Repeated fields join into one list: two gzip lines give "gzip,gzip", which headersDone()
    // refuses.
    const auto add = [&value](std::string& list) { list += list.empty() ? value : "," + value; };
    if (name == "content-length") {
        if (!contentLength_.empty() && contentLength_ != value)
            fail(Failure::Malformed, "Resposta do servidor com dois tamanhos.");
        contentLength_ = value;
    } else if (name == "transfer-encoding") {
        add(transferEncoding_);
    } else if (name == "content-encoding") {
        add(contentEncoding_);
    }
}

// Chooses how the end of the body is found. The order matters: some statuses have no body whatever
// the headers say, and Transfer-Encoding takes precedence over Content-Length.
void ReplyReader::headersDone() {
    if (status_ < 200) { // an interim reply: the real one follows
        status_ = 0;
        step_ = Step::StatusLine;
        return;
    }
    // No body follows these statuses, so a Content-Length sent with a 304 must not make the reader
    // wait for one.
    if (status_ == 204 || status_ == 304) {
        finish();
        return;
    }
    if (!transferEncoding_.empty()) {
        if (transferEncoding_ != "chunked") {
            fail(Failure::Unsupported, "Transferência não suportada: " + transferEncoding_ + ".");
            return;
        }
        framing_ = Framing::Chunked;
        step_ = Step::ChunkSize;
    } else if (!contentLength_.empty()) {
        // Eighteen digits fit in 64 bits, so std::stoull cannot overflow.
        if (contentLength_.size() > 18 ||
            !std::all_of(contentLength_.begin(), contentLength_.end(), isDigit)) {
            fail(Failure::Malformed, "Resposta do servidor fora do padrão HTTP.");
            return;
        }
        remaining_ = std::stoull(contentLength_);
        if (remaining_ > limits_.body) {
            fail(Failure::TooLarge,
                 "Resposta do servidor acima de " + sizeText(limits_.body) + ".");
            return;
        }
        framing_ = Framing::Length;
        step_ = Step::Body;
        // No body byte will arrive to make step() finish, so it is done here, before an Inflater
        // exists that would count as incomplete.
        if (remaining_ == 0) {
            finish();
            return;
        }
    } else {
        framing_ = Framing::UntilClose;
        step_ = Step::Body;
    }
    if (contentEncoding_ == "gzip" || contentEncoding_ == "x-gzip" || contentEncoding_ == "deflate")
        inflater_ = std::make_unique<Inflater>();
    else if (!contentEncoding_.empty() && contentEncoding_ != "identity")
        fail(Failure::Unsupported, "Compressão não suportada: " + contentEncoding_ + ".");
}

void ReplyReader::chunkSize() {
    // Extensions after the semicolon are dropped: "1a;x=y" is a chunk of 26 bytes.
    std::string_view size(line_);
    size = size.substr(0, size.find(';'));
    while (!size.empty() && (size.back() == ' ' || size.back() == '\t'))
        size.remove_suffix(1);
    const long long value = hexValue(size);
    // Only a single chunk is measured here; the sum of all chunks is held to the limit by
    // bodyBytes().
    if (value < 0) {
        fail(Failure::Malformed, "Resposta do servidor fora do padrão HTTP.");
    } else if (std::size_t(value) > limits_.body) {
        fail(Failure::TooLarge, "Resposta do servidor acima de " + sizeText(limits_.body) + ".");
    } else if (value == 0) {
        // The last chunk; even without trailer fields an empty line follows, and headerLine()
        // finishes on it.
        step_ = Step::Trailers;
    } else {
        remaining_ = std::size_t(value);
        step_ = Step::ChunkData;
    }
}

void ReplyReader::bodyBytes(std::string_view bytes) {
    if (!inflater_) {
        if (body_.size() + bytes.size() > limits_.body)
            fail(Failure::TooLarge,
                 "Resposta do servidor acima de " + sizeText(limits_.body) + ".");
        else
            body_.append(bytes);
        return;
    }
    switch (inflater_->inflate(bytes, body_, limits_.body)) {
    case Inflater::Result::Ok:
        break;
    case Inflater::Result::TooLarge:
        fail(Failure::TooLarge,
             "Resposta do servidor acima de " + sizeText(limits_.body) + " descomprimida.");
        break;
    case Inflater::Result::Bad:
        fail(Failure::Malformed, "Resposta comprimida ilegível.");
        break;
    }
}

void ReplyReader::finish() {
    // Framing can be complete while the compressed stream lacks its end; without this test a
    // truncated body would pass as whole.
    if (inflater_ && !inflater_->ended()) {
        fail(Failure::Malformed, "Resposta comprimida incompleta.");
        return;
    }
    state_ = State::Done;
}

// Keeps the first failure; a later one, after the state has left Reading, changes nothing.
void ReplyReader::fail(Failure failure, std::string text) {
    if (state_ != State::Reading)
        return;
    state_ = State::Failed;
    failure_ = failure;
    failureText_ = std::move(text);
}

} // namespace zadi::app::http
