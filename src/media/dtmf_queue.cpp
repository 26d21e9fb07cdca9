/*
 * Maps DTMF characters to event numbers and plays queued ones through two callbacks. push() and
 * mediaConnected() start playing only when no timer runs; after that the timer callbacks keep it
 * going, tone then pause, until the queue is empty. One timer handle serves both phases.
 */
#include "dtmf_queue.h"

#include <algorithm>
#include <utility>

namespace zadi::media {

int dtmfEventNumber(char tone) {
    if (tone >= '0' && tone <= '9')
        return tone - '0';
    if (tone == '*')
        return 10;
    if (tone == '#')
        return 11;
    if (tone >= 'A' && tone <= 'D')
        return 12 + (tone - 'A');
    if (tone >= 'a' && tone <= 'd')
        return 12 + (tone - 'a');
    return -1;
}

char dtmfTone(int event) {
    static constexpr char tones[] = "0123456789*#ABCD";
    return event >= 0 && event < 16 ? tones[event] : '\0';
}

DtmfQueue::DtmfQueue(platform::Clock& clock, std::function<void(int event)> start,
                     std::function<void()> stop)
    : clock_(clock)
    , start_(std::move(start))
    , stop_(std::move(stop)) {}

bool DtmfQueue::push(char tone, std::chrono::milliseconds duration) {
    const int event = dtmfEventNumber(tone);
    if (event < 0)
        return false;
    // A 10 ms request becomes 40 ms, a 10 s one 6 s.
    queued_.emplace_back(event, std::clamp(duration, kShortest, kLongest));
    if (!timer_.active())
        startNext();
    return true;
}

void DtmfQueue::mediaConnected() {
    connected_ = true;
    if (!timer_.active())
        startNext();
}

void DtmfQueue::clear() {
    queued_.clear();
    timer_.cancel();
    // The flag tells a sounding tone from the pause after it, so stop_ is not called twice for one
    // tone.
    if (std::exchange(on_, false))
        stop_();
}

void DtmfQueue::startNext() {
    if (queued_.empty() || !connected_)
        return;
    const auto [event, duration] = queued_.front();
    queued_.pop_front();
    start_(event);
    on_ = true;
    timer_ = clock_.singleShot(duration, [this] {
        stop_();
        on_ = false;
        timer_ = clock_.singleShot(kPause, [this] { startNext(); });
    });
}

} // namespace zadi::media
