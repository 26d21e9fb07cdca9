// The leak check at a process's exit survives a thread whose dynamic TLS block lies 16 bytes
// past a page boundary. Some sanitizer runtimes (GCC up to 13) take such a block for an old
// glibc's, read a size and start from the 16 bytes before it and crash while scanning that
// range ("Tracer caught signal 11"): any process of the suite that loads many plugins, such as
// zadi-cli, hit it now and then at exit. scripts/sanitizer-env.sh turns that reading off.
// Exits 0 when the check ran through and found nothing.

#include <dlfcn.h>

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

namespace {

std::mutex mutex;
std::condition_variable ready;
bool touched = false;

void holdDynamicTlsAtPageOffset16(void* library) {
    auto touch = reinterpret_cast<long* (*)()>(dlsym(library, "touchDynamicTls"));
    if (!touch)
        std::exit(2);
    // Small blocks come from consecutive 32-byte chunks: stop where the next one, the TLS
    // block, starts 16 bytes past a page.
    std::vector<void*> blocks;
    for (int i = 0; i < 100000; ++i) {
        void* block = std::malloc(16);
        blocks.push_back(block);
        if ((reinterpret_cast<std::uintptr_t>(block) + 32) % 4096 == 16)
            break;
    }
    long* tls = touch();
    for (void* block : blocks)
        std::free(block);
    std::fprintf(stderr, "dynamic TLS block %u bytes into its page\n",
                 unsigned(reinterpret_cast<std::uintptr_t>(tls) % 4096));
    {
        std::lock_guard lock(mutex);
        touched = true;
    }
    ready.notify_one();
    for (;;)
        std::this_thread::sleep_for(std::chrono::hours(1));
}

} // namespace

int main(int, char** argv) {
    void* library = dlopen(argv[1], RTLD_NOW);
    if (!library) {
        std::fprintf(stderr, "%s\n", dlerror());
        return 2;
    }
    std::thread(holdDynamicTlsAtPageOffset16, library).detach();
    std::unique_lock lock(mutex);
    ready.wait(lock, [] { return touched; });
    std::exit(0);
}
