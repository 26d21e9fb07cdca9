#pragma once
// What this process holds right now: its threads (by name), open descriptors (by kind) and the
// bytes its heap has handed out. Tests compare two readings to find what a piece of work left.

#include <cstddef>
#include <map>
#include <ostream>
#include <string>

namespace zadi::test {

struct ProcessFigures {
    std::map<std::string, int> threads;     // thread name -> how many
    std::map<std::string, int> descriptors; // "socket", "eventfd", "pipe", "file", ... -> how many
    std::size_t heapBytes = 0;              // in use by the program's allocations

    int threadCount() const;
    int descriptorCount() const;

    // Reads /proc/self and the allocator.
    static ProcessFigures now();
};

// What `later` holds that `earlier` did not, kind by kind ("webrtcbin0:ice +3, socket +8").
std::string grownSince(const ProcessFigures& earlier, const ProcessFigures& later);

std::ostream& operator<<(std::ostream& out, const ProcessFigures& figures);

} // namespace zadi::test
