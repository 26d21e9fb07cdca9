#include "private_network.h"

#include <cstdio>
#include <cstdlib>
#include <regex>
#include <sched.h>

namespace zadi::media::test {

namespace {

int run(const std::string& command) {
    return std::system(command.c_str());
}

std::string output(const std::string& command) {
    std::string text;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char chunk[512];
        while (const std::size_t n = fread(chunk, 1, sizeof chunk, pipe))
            text.append(chunk, n);
        pclose(pipe);
    }
    return text;
}

} // namespace

bool enterPrivateNetwork(std::string& problem) {
    if (unshare(CLONE_NEWNET) != 0) {
        problem = "no network namespace of our own (needs root)";
        return false;
    }
    if (run("ip link set lo up") != 0) {
        problem = "loopback did not come up in the private namespace";
        return false;
    }
    return true;
}

PacketLoss PacketLoss::everyNth(int period, int payloadType) {
    return PacketLoss("numgen inc mod " + std::to_string(period) + " 0", payloadType);
}

PacketLoss PacketLoss::random(int percent, int payloadType) {
    return PacketLoss("numgen random mod 100 < " + std::to_string(percent), payloadType);
}

PacketLoss PacketLoss::bursts(int length, int period, int payloadType) {
    return PacketLoss("numgen inc mod " + std::to_string(period) + " < " + std::to_string(length),
                      payloadType);
}

PacketLoss::PacketLoss(const std::string& match, int payloadType) {
    static int made = 0;
    const std::string table = "zadi_loss_" + std::to_string(++made);
    // RTP version 2 in the first two bits, the payload type in the low seven of the second byte.
    const std::string rule = "nft -f - <<'RULES'\n"
                             "table inet " +
                             table +
                             " {\n"
                             "  chain out {\n"
                             "    type filter hook output priority 0; policy accept;\n"
                             "    udp length > 40 @ih,0,2 2 @ih,9,7 " +
                             std::to_string(payloadType) + " " + match +
                             " counter drop\n"
                             "  }\n"
                             "}\n"
                             "RULES";
    if (run(rule) == 0)
        table_ = table;
}

PacketLoss::PacketLoss(PacketLoss&& other) noexcept
    : table_(std::move(other.table_)) {
    other.table_.clear();
}

PacketLoss::~PacketLoss() {
    if (!table_.empty())
        run("nft delete table inet " + table_);
}

long PacketLoss::dropped() const {
    if (table_.empty())
        return 0;
    static const std::regex counter("counter packets ([0-9]+)");
    const std::string listing = output("nft list table inet " + table_);
    std::smatch match;
    return std::regex_search(listing, match, counter) ? std::stol(match[1]) : 0;
}

} // namespace zadi::media::test
