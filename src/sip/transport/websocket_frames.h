#pragma once
// The WebSocket framing (RFC 6455) as a client sees it: reading what a server sends, strictly and
// within fixed limits, and writing the client's own masked frames. No network and no Qt here.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zadi::sip::websocket {

enum class Opcode : std::uint8_t {
    Continuation = 0x0,
    Text = 0x1,
    Binary = 0x2,
    Close = 0x8,
    Ping = 0x9,
    Pong = 0xA,
};

// Status codes of a Close frame.
enum class CloseCode : std::uint16_t {
    Normal = 1000,
    GoingAway = 1001,
    ProtocolError = 1002,
    NoStatus = 1005, // received without a code; never sent
    InvalidPayload = 1007,
    TooBig = 1009,
};

// Largest frame and largest message (all its fragments) taken from a server. SIP messages are a
// few kilobytes and the largest a peer could mean is far below 1 MiB; the limits bound what any
// one message can cost, whatever a server announces.
struct Limits {
    std::size_t maxFrame = 1024 * 1024;
    std::size_t maxMessage = 1024 * 1024;
};

// What the bytes of a server have completed.
struct Incoming {
    enum class Kind {
        Text,   // a whole text message (valid UTF-8) in `payload`
        Binary, // a whole binary message in `payload`
        Ping,   // a ping, its application data in `payload`
        Pong,   // a pong
        Close,  // the server closes: its `code` (NoStatus when it gave none), reason in `payload`
        Violation, // the server broke the protocol or a limit: close with `code`, why in `payload`
    };
    Kind kind;
    std::string payload;
    std::uint16_t code = 0;
};

// Reads a server's byte stream frame by frame. A server's frames must be unmasked and use no
// extension bits or unknown opcodes; control frames are whole and at most 125 bytes; fragments
// continue one message at a time. Every limit is checked on the frame header, before any of the
// payload is kept, so an announced 1 GiB frame costs nothing.
class FrameReader {
public:
    explicit FrameReader(Limits limits = {});

    // Takes `bytes` as they arrive and appends what they complete to `out`. Once a Close or a
    // Violation has been reported nothing more is read.
    void read(std::string_view bytes, std::vector<Incoming>& out);
    bool finished() const { return finished_; }

private:
    // Parses the frame header once it is complete; false when more bytes are needed or the
    // header broke a rule (then a Violation has been reported).
    bool takeHeader(std::vector<Incoming>& out);
    void endFrame(std::vector<Incoming>& out);
    void endControlFrame(std::vector<Incoming>& out);
    void violation(CloseCode code, std::string why, std::vector<Incoming>& out);

    Limits limits_;
    std::string header_; // the current frame's header bytes, at most 10
    bool inPayload_ = false;
    Opcode opcode_ = Opcode::Continuation;
    bool final_ = false;
    std::uint64_t remaining_ = 0;
    std::string control_;                       // payload of the control frame being read
    std::string message_;                       // the data message being assembled
    Opcode messageType_ = Opcode::Continuation; // Text or Binary while a message is open
    bool messageOpen_ = false;
    bool finished_ = false;
};

// One whole frame from the client: FIN set, the payload masked with `mask` (a fresh random value
// for every frame, as RFC 6455 requires of clients).
std::string clientFrame(Opcode opcode, std::string_view payload, std::uint32_t mask);
// The payload of a Close frame: the code, then a reason of at most 123 bytes.
std::string closePayload(CloseCode code, std::string_view reason);
bool isValidUtf8(std::string_view text);

} // namespace zadi::sip::websocket
