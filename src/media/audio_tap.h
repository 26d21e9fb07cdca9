#pragma once
// One stream of a call's audio (48 kHz, mono, 16-bit) offered to readers on other threads: a
// local conference mixes one call's far end into what another call sends, a recording mixes both
// directions of a call into a file. The call's audio thread never waits on a reader's work:
// readers run briefly on it, and an AudioBuffer keeps what a reader takes later, bounded.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

namespace zadi::media {

// The sample rate of every tapped stream.
inline constexpr int kTapRate = 48000;

// Samples written on one thread and taken on another, oldest first; beyond its capacity the
// oldest are dropped, so a reader that falls behind loses audio, never memory.
class AudioBuffer {
public:
    explicit AudioBuffer(std::chrono::milliseconds depth);
    void write(std::span<const std::int16_t> samples);
    // Adds up to out.size() of the oldest samples into `out` (clipped to the 16-bit range) and
    // drops them; returns how many there were.
    std::size_t mixInto(std::span<std::int16_t> out);
    std::size_t size() const;

private:
    mutable std::mutex mutex_;
    std::vector<std::int16_t> ring_;
    std::size_t start_ = 0;
    std::size_t size_ = 0;
};

class AudioTap {
public:
    using Reader = std::function<void(std::span<const std::int16_t>)>;

    AudioTap();
    // `reader` sees every block written from now on, on the writer's thread, until the returned
    // handle is dropped; once it is, the reader has returned and is never called again. A reader
    // must not listen or drop a handle itself.
    [[nodiscard]] std::shared_ptr<void> listen(Reader reader);
    // A buffer of `depth` fed from this tap until it is dropped.
    std::shared_ptr<AudioBuffer> buffer(std::chrono::milliseconds depth);

    void write(std::span<const std::int16_t> samples);
    // Cheap enough for every block of the writer: whether anyone listens.
    bool listened() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

// Adds `from` into `into`, clipped to the 16-bit range.
void mixSamples(std::span<std::int16_t> into, std::span<const std::int16_t> from);

} // namespace zadi::media
