/*
 * Hands blocks of samples from a writing thread to registered readers, and offers a bounded ring
 * for readers that want them later. AudioTap::write() calls the readers one after another under
 * the state's mutex, the same one that adding and removing a reader takes. buffer() joins the two
 * parts: it registers a reader that copies each block into an AudioBuffer, which another thread
 * empties with mixInto().
 */
#include "audio_tap.h"

#include <algorithm>
#include <atomic>

namespace zadi::media {

void mixSamples(std::span<std::int16_t> into, std::span<const std::int16_t> from) {
    const std::size_t n = std::min(into.size(), from.size());
    // The operands widen to int, so the sum cannot wrap before it is clipped: 30000 + 10000 =
    // 40000 is stored as 32767.
    for (std::size_t i = 0; i < n; ++i)
        into[i] = static_cast<std::int16_t>(std::clamp(into[i] + from[i], -32768, 32767));
}

// A depth of 200 ms gives 200 * 48000 / 1000 = 9600 samples. There is at least one slot, since
// positions are taken modulo the capacity.
AudioBuffer::AudioBuffer(std::chrono::milliseconds depth)
    : ring_(std::max<std::size_t>(1, static_cast<std::size_t>(depth.count()) * kTapRate / 1000)) {}

void AudioBuffer::write(std::span<const std::int16_t> samples) {
    std::lock_guard lock(mutex_);
    const std::size_t capacity = ring_.size();
    if (samples.size() > capacity)
        samples = samples.last(capacity);
    for (std::int16_t sample : samples) {
        // In a full ring this is the oldest sample's slot: with capacity 4, start_ 1 and size_ 4
        // it is (1 + 4) % 4 = 1, and start_ then moves on to 2.
        ring_[(start_ + size_) % capacity] = sample;
        if (size_ < capacity)
            ++size_;
        else
            start_ = (start_ + 1) % capacity;
    }
}

std::size_t AudioBuffer::mixInto(std::span<std::int16_t> out) {
    std::lock_guard lock(mutex_);
    // When fewer samples are held than asked for, the rest of `out` keeps what it had.
    const std::size_t n = std::min(out.size(), size_);
    const std::size_t capacity = ring_.size();
    for (std::size_t i = 0; i < n; ++i) {
        const std::int16_t sample = ring_[(start_ + i) % capacity];
        out[i] = static_cast<std::int16_t>(std::clamp(out[i] + sample, -32768, 32767));
    }
    start_ = (start_ + n) % capacity;
    size_ -= n;
    return n;
}

std::size_t AudioBuffer::size() const {
    std::lock_guard lock(mutex_);
    return size_;
}

struct AudioTap::State {
    std::mutex mutex;
    std::vector<std::pair<std::uint64_t, Reader>> readers;
    std::uint64_t nextId = 1;
    std::atomic<bool> listened{false};
};

AudioTap::AudioTap()
    : state_(std::make_shared<State>()) {}

std::shared_ptr<void> AudioTap::listen(Reader reader) {
    // Forgets the reader under the same lock the writer holds while reading.
    struct Subscription {
        // Weak, so a handle dropped after the tap is gone finds no state and does nothing.
        std::weak_ptr<State> state;
        std::uint64_t id = 0;
        ~Subscription() {
            auto live = state.lock();
            if (!live)
                return;
            std::lock_guard lock(live->mutex);
            std::erase_if(live->readers, [this](const auto& entry) { return entry.first == id; });
            live->listened = !live->readers.empty();
        }
    };
    // Declared before the lock: if adding the reader throws, the lock is released first and the
    // subscription's destructor can take the mutex.
    auto subscription = std::make_shared<Subscription>();
    subscription->state = state_;
    std::lock_guard lock(state_->mutex);
    subscription->id = state_->nextId++;
    state_->readers.emplace_back(subscription->id, std::move(reader));
    state_->listened = true;
    return subscription;
}

std::shared_ptr<AudioBuffer> AudioTap::buffer(std::chrono::milliseconds depth) {
    struct Fed {
        std::shared_ptr<AudioBuffer> buffer;
        std::shared_ptr<void> handle;
    };
    auto fed = std::make_shared<Fed>();
    fed->buffer = std::make_shared<AudioBuffer>(depth);
    // The reader holds the buffer and not `fed`: `fed` owns the handle, so capturing it would make
    // a cycle that keeps the subscription alive.
    fed->handle = listen(
        [buffer = fed->buffer](std::span<const std::int16_t> samples) { buffer->write(samples); });
    // Points at the buffer but shares ownership of `fed`, so dropping the last copy also drops the
    // handle and ends the feeding.
    return std::shared_ptr<AudioBuffer>(fed, fed->buffer.get());
}

void AudioTap::write(std::span<const std::int16_t> samples) {
    if (!listened())
        return;
    std::lock_guard lock(state_->mutex);
    for (const auto& [id, reader] : state_->readers)
        reader(samples);
}

bool AudioTap::listened() const {
    // Relaxed is enough because this is only a hint; the reader list itself is read under the
    // mutex.
    return state_->listened.load(std::memory_order_relaxed);
}

} // namespace zadi::media
