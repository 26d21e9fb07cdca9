#pragma once
// Reads one HTTP/1.1 reply as its bytes arrive, within limits on every line, on the header
// sections and on the body after chunked coding and decompression, so that a server that sends
// too much or never stops is refused at the byte that passes a limit. Interim (1xx) replies are
// skipped. Plain C++ and zlib: it knows nothing of sockets.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace zadi::app::http {

struct ReplyLimits {
    // The status line, each header line and each chunk-size line.
    std::size_t lineLength = 8 << 10;
    // Every header section of the reply together: interim replies and trailers included.
    std::size_t headerBytes = 64 << 10;
    std::size_t headerFields = 100;
    // The body as the caller gets it: after chunked coding and decompression.
    std::size_t body = 1 << 20;
};

class ReplyReader {
public:
    enum class State { Reading, Done, Failed };
    enum class Failure { None, TooLarge, Malformed, Unsupported, CutOff };

    explicit ReplyReader(ReplyLimits limits = {});
    ~ReplyReader();
    ReplyReader(const ReplyReader&) = delete;
    ReplyReader& operator=(const ReplyReader&) = delete;

    // Takes the next bytes from the server; what follows a finished reply is ignored.
    State read(std::string_view bytes);
    // The server closed the connection: a body that runs until then is complete, anything else
    // is cut off.
    State close();

    State state() const { return state_; }
    // Whether any byte of a reply has arrived.
    bool started() const { return started_; }
    // The final status; 0 until its status line is read.
    int status() const { return status_; }
    const std::string& body() const { return body_; }
    Failure failure() const { return failure_; }
    // Why the reply was refused, one Portuguese sentence; empty unless Failed.
    const std::string& failureText() const { return failureText_; }

private:
    enum class Step { StatusLine, Headers, Body, ChunkSize, ChunkData, ChunkEnd, Trailers };
    enum class Framing { None, Length, Chunked, UntilClose };
    class Inflater;

    void step(std::string_view& bytes);
    // Collects one line; true when `line_` holds a whole one (without its line end).
    bool takeLine(std::string_view& bytes, bool counted);
    void statusLine();
    void headerLine();
    void headersDone();
    void chunkSize();
    void bodyBytes(std::string_view bytes);
    void finish();
    void fail(Failure failure, std::string text);

    ReplyLimits limits_;
    State state_ = State::Reading;
    Step step_ = Step::StatusLine;
    Framing framing_ = Framing::None;
    bool started_ = false;
    int status_ = 0;
    std::string line_;
    bool lineComplete_ = false;
    std::size_t headerBytes_ = 0;
    std::size_t headerFields_ = 0;
    // Of the header section being read:
    std::string contentLength_;
    std::string transferEncoding_;
    std::string contentEncoding_;
    // Body bytes still to come: of the whole body (Length) or of the current chunk (Chunked).
    std::size_t remaining_ = 0;
    std::unique_ptr<Inflater> inflater_;
    std::string body_;
    Failure failure_ = Failure::None;
    std::string failureText_;
};

} // namespace zadi::app::http
