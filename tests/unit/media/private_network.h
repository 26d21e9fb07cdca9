#pragma once
// A network of the test process's own: a fresh network namespace with only loopback, so that
// packet filters made for a case reach no other program on the machine and vanish with the
// process however it ends. Losses are nftables rules on the namespace's output path.

#include <string>

namespace zadi::media::test {

// Moves the calling process into a new network namespace with loopback up. Call it before any
// thread starts (a namespace is per thread). False, with `problem` set, when the system does not
// allow it (not root, no user namespaces).
bool enterPrivateNetwork(std::string& problem);

// Drops some of the Opus packets (RTP payload type `payloadType`) sent while it lives; STUN,
// DTLS and RTCP pass. Each is its own nftables table, removed when it goes.
class PacketLoss {
public:
    // One packet in every `period`: a lone loss each time, never two in a row.
    static PacketLoss everyNth(int period, int payloadType = 111);
    // Each packet lost with probability `percent` / 100.
    static PacketLoss random(int percent, int payloadType = 111);
    // `length` packets in a row lost out of every `period`.
    static PacketLoss bursts(int length, int period, int payloadType = 111);
    ~PacketLoss();
    PacketLoss(PacketLoss&&) noexcept;
    PacketLoss(const PacketLoss&) = delete;
    PacketLoss& operator=(const PacketLoss&) = delete;
    PacketLoss& operator=(PacketLoss&&) = delete;

    bool applied() const { return !table_.empty(); }
    // Packets the rule dropped so far.
    long dropped() const;

private:
    PacketLoss(const std::string& match, int payloadType);
    std::string table_;
};

} // namespace zadi::media::test
