/*
 * Takes a reading of the process from /proc/self and the allocator, and turns two readings into a
 * list of what grew. now() lists threads and descriptors, reduces their names to kinds and counts
 * them in two maps. grownSince() then compares the maps kind by kind and leaves heapBytes out, so
 * a caller judges the heap itself.
 */
#include "process_figures.h"

#include <dirent.h>
#include <fstream>
#include <malloc.h>
#include <sstream>
#include <unistd.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// Clang announces the sanitizer here, GCC through __SANITIZE_ADDRESS__ below. The two tests stay
// nested because a preprocessor without __has_feature cannot parse its call form.
#define ZADI_HEAP_FROM_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define ZADI_HEAP_FROM_SANITIZER 1
#endif
#ifdef ZADI_HEAP_FROM_SANITIZER
// The sanitizer's allocator counts what is in use (its header is not shipped with every compiler).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace zadi::test {

namespace {

// A folder that cannot be opened counts as empty. The folder stays open while the callback runs,
// which matters when the folder is /proc/self/fd.
template <typename Each> void eachEntry(const std::string& folder, Each each) {
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return;
    while (dirent* entry = readdir(dir))
        if (entry->d_name[0] != '.')
            each(std::string(entry->d_name));
    closedir(dir);
}

// Thread names end in a number that counts instances ("webrtcbin12:ice"): the kind is the
// name with its digits dropped, so one more of a kind reads as one more, whatever its number.
std::string kindOfThread(const std::string& name) {
    std::string kind;
    for (char c : name)
        if (c < '0' || c > '9')
            kind += c;
    return kind;
}

std::string kindOfDescriptor(const std::string& target) {
    if (target.rfind("socket:", 0) == 0)
        return "socket";
    if (target.rfind("pipe:", 0) == 0)
        return "pipe";
    if (target.rfind("anon_inode:", 0) == 0) {
        // "anon_inode:" is 11 characters long: "anon_inode:[eventfd]" leaves "[eventfd]" and then
        // "eventfd", while a name without brackets is kept whole.
        std::string kind = target.substr(11);
        if (!kind.empty() && kind.front() == '[')
            kind = kind.substr(1, kind.size() - 2);
        return kind;
    }
    return "file";
}

std::size_t heapInUse() {
#ifdef ZADI_HEAP_FROM_SANITIZER
    return __sanitizer_get_current_allocated_bytes();
#else
    // Under a sanitizer malloc is not glibc's, so these statistics would miss the program's
    // allocations.
    return mallinfo2().uordblks;
#endif
}

} // namespace

int ProcessFigures::threadCount() const {
    int n = 0;
    for (const auto& [kind, count] : threads)
        n += count;
    return n;
}

int ProcessFigures::descriptorCount() const {
    int n = 0;
    for (const auto& [kind, count] : descriptors)
        n += count;
    return n;
}

ProcessFigures ProcessFigures::now() {
    ProcessFigures figures;
    eachEntry("/proc/self/task", [&](const std::string& task) {
        std::ifstream comm("/proc/self/task/" + task + "/comm");
        std::string name;
        std::getline(comm, name);
        ++figures.threads[kindOfThread(name)];
    });
    eachEntry("/proc/self/fd", [&](const std::string& fd) {
        char target[512];
        const std::string link = "/proc/self/fd/" + fd;
        // readlink writes no terminating zero, so the string is built from the returned length; a
        // longer target is cut at 511 bytes.
        const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
        if (n > 0)
            ++figures.descriptors[kindOfDescriptor(std::string(target, std::size_t(n)))];
    });
    // The directory listing itself held one descriptor.
    if (--figures.descriptors["file"] == 0)
        figures.descriptors.erase("file");
    figures.heapBytes = heapInUse();
    return figures;
}

std::string grownSince(const ProcessFigures& earlier, const ProcessFigures& later) {
    std::ostringstream out;
    auto compare = [&](const std::map<std::string, int>& before,
                       const std::map<std::string, int>& after) {
        for (const auto& [kind, count] : after) {
            const auto was = before.find(kind);
            // A kind missing from the earlier reading counts as 0. With 3 before and 5 after the
            // text is "socket +2"; shrunken kinds are left out, and an empty result means no count
            // grew.
            const int grown = count - (was == before.end() ? 0 : was->second);
            if (grown > 0)
                out << (out.tellp() > 0 ? ", " : "") << kind << " +" << grown;
        }
    };
    compare(earlier.threads, later.threads);
    compare(earlier.descriptors, later.descriptors);
    return out.str();
}

std::ostream& operator<<(std::ostream& out, const ProcessFigures& figures) {
    return out << figures.threadCount() << " threads, " << figures.descriptorCount()
               << " descriptors, " << figures.heapBytes / 1024 << " KiB of heap";
}

} // namespace zadi::test
