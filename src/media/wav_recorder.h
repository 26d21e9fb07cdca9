#pragma once
// Writes a call's received audio to a WAV file (PCM 16-bit, mono, 48 kHz) as it plays. The
// header's sizes are filled in by finish(), so the file is a valid WAV once the call has closed.
// write() comes from a streaming thread, finish() from the main loop.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

namespace zadi::media {

class WavRecorder {
public:
    static constexpr int sampleRate = 48000;

    // A recorder writing to `path` (replacing what was there), or nullptr if it cannot be opened.
    static std::shared_ptr<WavRecorder> open(const std::string& path);
    ~WavRecorder();
    WavRecorder(const WavRecorder&) = delete;
    WavRecorder& operator=(const WavRecorder&) = delete;

    // Appends mono samples; ignored after finish().
    void write(const std::int16_t* samples, std::size_t count);
    // Completes the header and closes the file. Idempotent.
    void finish();

private:
    explicit WavRecorder(std::FILE* file);

    std::mutex mutex_;
    std::FILE* file_;
    std::uint32_t dataBytes_ = 0;
};

} // namespace zadi::media
