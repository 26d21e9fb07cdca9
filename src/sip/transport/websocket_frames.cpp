/*
 * Decodes a server's byte stream into Incoming events and builds the frames and Close payloads a
 * client sends. read() alternates between two phases: it collects header bytes until takeHeader()
 * accepts them, then copies payload until endFrame() turns it into an event or leaves a message
 * open for more fragments. Control payloads are gathered apart from the data message, so a ping
 * arriving between two fragments leaves the message untouched. The parser state lives in the
 * reader, so input may be split at any byte. A Close or a violation sets `finished_`, which ends
 * reading for good.
 */
#include "sip/transport/websocket_frames.h"

#include <algorithm>

namespace zadi::sip::websocket {

namespace {

// kFinal and kReserved apply to the first header byte; kMasked has the same value as kFinal but
// applies to the second.
constexpr std::uint8_t kFinal = 0x80;
constexpr std::uint8_t kReserved = 0x70;
constexpr std::uint8_t kMasked = 0x80;

// The cast matters where plain char is signed: 0x81 would otherwise widen to a negative number and
// spoil the shifts and ORs that assemble lengths and codes.
std::uint8_t byteAt(const std::string& bytes, std::size_t i) {
    return static_cast<std::uint8_t>(bytes[i]);
}

bool isControl(Opcode opcode) {
    return (static_cast<std::uint8_t>(opcode) & 0x8) != 0;
}

// Refuses 0x3 to 0x7 and 0xB to 0xF, so a value that passes can be cast to a named Opcode.
bool isKnown(std::uint8_t opcode) {
    return opcode <= 0x2 || (opcode >= 0x8 && opcode <= 0xA);
}

// Codes a peer may send in a Close frame: the defined ones and the ranges for libraries and
// applications.
bool isSendableCloseCode(std::uint16_t code) {
    // 1004 to 1006 fall in the gap, so a peer cannot send 1005, which the reader itself reports as
    // NoStatus for a Close without a code.
    return (code >= 1000 && code <= 1003) || (code >= 1007 && code <= 1014) ||
           (code >= 3000 && code <= 4999);
}

std::string describe(const char* what, std::uint64_t size, std::size_t limit) {
    return std::string(what) + " of " + std::to_string(size) + " bytes, over the limit of " +
           std::to_string(limit);
}

} // namespace

FrameReader::FrameReader(Limits limits)
    : limits_(limits) {}

void FrameReader::read(std::string_view bytes, std::vector<Incoming>& out) {
    while (!finished_ && !bytes.empty()) {
        if (!inPayload_) {
            // The header grows one byte at a time because its full length is known only from its
            // second byte; no payload byte can slip into it.
            header_ += bytes.front();
            bytes.remove_prefix(1);
            if (!takeHeader(out))
                continue;
            // An empty payload must end here: the branch below needs at least one more byte, so an
            // empty ping would otherwise wait for the next frame to begin.
            if (remaining_ == 0)
                endFrame(out);
            continue;
        }
        // The minimum is taken in 64 bits, so a large `remaining_` is not truncated before the
        // comparison. Bytes past this frame stay in `bytes` for the next header.
        const auto take = static_cast<std::size_t>(
            std::min<std::uint64_t>(remaining_, static_cast<std::uint64_t>(bytes.size())));
        (isControl(opcode_) ? control_ : message_).append(bytes.substr(0, take));
        bytes.remove_prefix(take);
        remaining_ -= take;
        if (remaining_ == 0)
            endFrame(out);
    }
}

bool FrameReader::takeHeader(std::vector<Incoming>& out) {
    if (header_.size() < 2)
        return false;
    const std::uint8_t first = byteAt(header_, 0);
    const std::uint8_t second = byteAt(header_, 1);
    // These checks run once, when exactly two bytes are present. Later calls for the same frame
    // skip them and rely on the `opcode_` and `final_` stored here.
    if (header_.size() == 2) {
        // Everything the first two bytes can break is refused before waiting for more.
        if (second & kMasked) {
            violation(CloseCode::ProtocolError, "masked frame from the server", out);
            return false;
        }
        if (first & kReserved) {
            violation(CloseCode::ProtocolError, "reserved bits set without an extension", out);
            return false;
        }
        if (!isKnown(first & 0x0F)) {
            violation(CloseCode::ProtocolError, "unknown opcode " + std::to_string(first & 0x0F),
                      out);
            return false;
        }
        opcode_ = static_cast<Opcode>(first & 0x0F);
        final_ = (first & kFinal) != 0;
        // Length values 126 and 127 announce an extended length, so this test also keeps control
        // frames to a two-byte header.
        if (isControl(opcode_) && (!final_ || (second & 0x7F) > 125)) {
            violation(CloseCode::ProtocolError, "fragmented or oversized control frame", out);
            return false;
        }
        if (opcode_ == Opcode::Continuation && !messageOpen_) {
            violation(CloseCode::ProtocolError, "continuation frame without a message", out);
            return false;
        }
        if ((opcode_ == Opcode::Text || opcode_ == Opcode::Binary) && messageOpen_) {
            violation(CloseCode::ProtocolError, "new message inside a fragmented one", out);
            return false;
        }
    }
    const std::uint8_t shortLength = second & 0x7F;
    // A second byte of 0x7E calls for two more bytes, a header of four; 0x7F calls for eight, a
    // header of ten.
    const std::size_t lengthBytes = shortLength == 126 ? 2 : shortLength == 127 ? 8 : 0;
    if (header_.size() < 2 + lengthBytes)
        return false;
    std::uint64_t length = shortLength;
    if (lengthBytes > 0) {
        length = 0;
        for (std::size_t i = 0; i < lengthBytes; ++i)
            length = (length << 8) | byteAt(header_, 2 + i);
        // Each form must be needed: 0x7E 0x00 0x7D spells 125, which fits the short form, and is
        // refused. The 64-bit form must carry at least 65536 and leave its top bit clear.
        const std::uint64_t smallest = lengthBytes == 2 ? 126 : 0x10000;
        if (length < smallest || (length >> 63) != 0) {
            violation(CloseCode::ProtocolError, "frame length not in its shortest form", out);
            return false;
        }
    }
    // Emptied for the next frame; from here on only `length` is needed.
    header_.clear();
    if (!isControl(opcode_)) {
        if (length > limits_.maxFrame) {
            violation(CloseCode::TooBig, describe("frame", length, limits_.maxFrame), out);
            return false;
        }
        // `message_` holds the earlier fragments, so the limit covers their sum. With the default
        // of 1048576, 700000 bytes held and a fragment of 400000 make 1100000, which is refused
        // before the fragment is read.
        if (message_.size() + length > limits_.maxMessage) {
            violation(CloseCode::TooBig,
                      describe("message", message_.size() + length, limits_.maxMessage), out);
            return false;
        }
        // A continuation keeps the type set by the first fragment, which endFrame() uses to choose
        // Text or Binary.
        if (opcode_ != Opcode::Continuation) {
            messageType_ = opcode_;
            messageOpen_ = true;
        }
    }
    remaining_ = length;
    inPayload_ = true;
    return true;
}

void FrameReader::endFrame(std::vector<Incoming>& out) {
    inPayload_ = false;
    if (isControl(opcode_)) {
        endControlFrame(out);
        control_.clear();
        return;
    }
    // More fragments follow: `message_` and `messageOpen_` stay as they are for the next
    // continuation.
    if (!final_)
        return;
    messageOpen_ = false;
    // Checked on the whole message only, since a fragment may end in the middle of a character.
    if (messageType_ == Opcode::Text && !isValidUtf8(message_)) {
        violation(CloseCode::InvalidPayload, "text message that is not UTF-8", out);
        return;
    }
    out.push_back({messageType_ == Opcode::Text ? Incoming::Kind::Text : Incoming::Kind::Binary,
                   std::move(message_)});
    // A moved-from string has unspecified contents; clearing it makes the next message and its
    // size check start from zero.
    message_.clear();
}

void FrameReader::endControlFrame(std::vector<Incoming>& out) {
    if (opcode_ == Opcode::Ping) {
        out.push_back({Incoming::Kind::Ping, control_});
        return;
    }
    if (opcode_ == Opcode::Pong) {
        out.push_back({Incoming::Kind::Pong, control_});
        return;
    }
    if (control_.empty()) {
        finished_ = true;
        out.push_back({Incoming::Kind::Close, {}, static_cast<std::uint16_t>(CloseCode::NoStatus)});
        return;
    }
    if (control_.size() == 1)
        return violation(CloseCode::ProtocolError, "Close frame with a one-byte body", out);
    // The code is in network byte order: 0x03 0xE8 gives 1000.
    const auto code = static_cast<std::uint16_t>((byteAt(control_, 0) << 8) | byteAt(control_, 1));
    if (!isSendableCloseCode(code))
        return violation(CloseCode::ProtocolError,
                         "Close frame with the code " + std::to_string(code), out);
    std::string reason = control_.substr(2);
    if (!isValidUtf8(reason))
        return violation(CloseCode::InvalidPayload, "Close reason that is not UTF-8", out);
    finished_ = true;
    out.push_back({Incoming::Kind::Close, std::move(reason), code});
}

// Ends reading and drops partial input, asking for the message buffer's memory back. Events
// already in `out` stay ahead of the violation. Callers must return at once, as the parse state no
// longer describes a frame.
void FrameReader::violation(CloseCode code, std::string why, std::vector<Incoming>& out) {
    finished_ = true;
    header_.clear();
    control_.clear();
    message_.clear();
    message_.shrink_to_fit();
    out.push_back({Incoming::Kind::Violation, std::move(why), static_cast<std::uint16_t>(code)});
}

// The payload length is not checked against the opcode: keeping control payloads within 125 bytes
// is up to the caller. The 14 reserved bytes are the largest header: two fixed bytes, eight of
// length and four of mask.
std::string clientFrame(Opcode opcode, std::string_view payload, std::uint32_t mask) {
    std::string frame;
    frame.reserve(payload.size() + 14);
    frame += static_cast<char>(kFinal | static_cast<std::uint8_t>(opcode));
    const std::uint64_t size = payload.size();
    // Picks the shortest length form, as the protocol demands: 300 bytes become the marker 126
    // followed by 0x01 0x2C.
    if (size < 126) {
        frame += static_cast<char>(kMasked | size);
    } else if (size <= 0xFFFF) {
        frame += static_cast<char>(kMasked | 126);
        for (int shift = 8; shift >= 0; shift -= 8)
            frame += static_cast<char>((size >> shift) & 0xFF);
    } else {
        frame += static_cast<char>(kMasked | 127);
        for (int shift = 56; shift >= 0; shift -= 8)
            frame += static_cast<char>((size >> shift) & 0xFF);
    }
    char key[4];
    // The mask goes out high byte first, and the same four bytes are then repeated over the
    // payload by XOR: 0x11223344 is sent as 11 22 33 44.
    for (int i = 0; i < 4; ++i)
        key[i] = static_cast<char>((mask >> (24 - 8 * i)) & 0xFF);
    frame.append(key, 4);
    for (std::size_t i = 0; i < payload.size(); ++i)
        frame += static_cast<char>(payload[i] ^ key[i % 4]);
    return frame;
}

std::string closePayload(CloseCode code, std::string_view reason) {
    const auto value = static_cast<std::uint16_t>(code);
    std::string payload{static_cast<char>(value >> 8), static_cast<char>(value & 0xFF)};
    // Cut on a character boundary: the reason must stay UTF-8 and the frame at most 125 bytes.
    std::size_t cut = std::min<std::size_t>(reason.size(), 123);
    // Steps back while the first dropped byte continues a character. If a two-byte character sits
    // at 122 and 123, the cut moves from 123 to 122 and drops it whole. A reason that fits is left
    // alone, and `reason[cut]` is not read past its end.
    while (cut > 0 && cut < reason.size() &&
           (static_cast<unsigned char>(reason[cut]) & 0xC0) == 0x80)
        --cut;
    payload.append(reason.substr(0, cut));
    return payload;
}

bool isValidUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        std::size_t length;
        std::uint32_t code;
        // 0xC0 and 0xC1 could only start overlong forms, and leads above 0xF4 only values past
        // U+10FFFF. The masks keep the lead's data bits.
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            code = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            code = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            code = lead & 0x07;
        } else {
            return false;
        }
        if (i + length > text.size())
            return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (next & 0x3F);
        }
        // Overlong forms, UTF-16 surrogates and values past U+10FFFF are not UTF-8.
        const std::uint32_t smallest = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
        // E0 80 AF decodes to 0x2F, below the 0x800 a three-byte form must reach, and ED A0 80 to
        // the surrogate 0xD800; both are refused.
        if (code < smallest || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
            return false;
        i += length;
    }
    return true;
}

} // namespace zadi::sip::websocket
