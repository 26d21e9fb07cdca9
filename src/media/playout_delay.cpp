/*
 * Measures how unevenly packets arrive and turns that into a buffer depth. packetArrived()
 * compares arrival with unwrapped RTP time and keeps the extremes per second; depth() drops old
 * seconds, takes the spread of the rest and moves the stored depth. A restarted stream clears the
 * measurements but keeps the depth already reached.
 */
#include "playout_delay.h"

#include <algorithm>

namespace zadi::media {

namespace {

using namespace std::chrono_literals;

// A gap this much larger on one side than the other is a new stream (another source, a new
// session), not lateness.
constexpr auto kRestart = 2s;

} // namespace

// Raising the ceiling to at least the floor keeps the std::clamp in depth() valid.
PlayoutDelay::PlayoutDelay(Milliseconds floor, Milliseconds ceiling)
    : floor_(floor)
    , ceiling_(std::max(floor, ceiling))
    , depth_(floor) {}

void PlayoutDelay::reset() {
    seen_ = false;
    seconds_.clear();
}

void PlayoutDelay::packetArrived(Nanoseconds arrival, std::uint32_t rtpTime, int clockRate) {
    if (clockRate <= 0)
        return;
    if (seen_ && clockRate != clockRate_)
        reset();
    if (seen_) {
        // The signed difference survives the 32-bit wrap (0xFFFFFFFB to 5 is a step of 10) and is
        // negative for a packet that arrives out of order.
        const auto step = static_cast<std::int32_t>(rtpTime - lastRtp_);
        const Nanoseconds media = std::chrono::duration_cast<Nanoseconds>(
            std::chrono::duration<double>(static_cast<double>(step) / clockRate));
        const Nanoseconds waited = arrival - lastArrival_;
        if (media - waited > kRestart || waited - media > kRestart)
            reset();
        else
            mediaTicks_ += step;
    }
    if (!seen_) {
        seen_ = true;
        mediaTicks_ = 0;
        clockRate_ = clockRate;
    }
    lastRtp_ = rtpTime;
    lastArrival_ = arrival;
    const Nanoseconds media = std::chrono::duration_cast<Nanoseconds>(
        std::chrono::duration<double>(static_cast<double>(mediaTicks_) / clockRate_));
    // The two clocks have unrelated origins, so a transit means nothing alone; only differences
    // between transits of the same stream do.
    const Nanoseconds transit = arrival - media;
    if (seconds_.empty() || arrival - seconds_.back().start >= 1s)
        seconds_.push_back({arrival, transit, transit});
    Second& now = seconds_.back();
    now.fastest = std::min(now.fastest, transit);
    now.slowest = std::max(now.slowest, transit);
    forgetBefore(arrival);
}

void PlayoutDelay::forgetBefore(Nanoseconds now) {
    while (!seconds_.empty() && now - seconds_.front().start > kWindow)
        seconds_.pop_front();
}

PlayoutDelay::Milliseconds PlayoutDelay::lateness() const {
    if (seconds_.empty())
        return 0ms;
    Nanoseconds fastest = seconds_.front().fastest;
    Nanoseconds slowest = seconds_.front().slowest;
    for (const Second& s : seconds_) {
        fastest = std::min(fastest, s.fastest);
        slowest = std::max(slowest, s.slowest);
    }
    return std::chrono::ceil<Milliseconds>(slowest - fastest);
}

PlayoutDelay::Milliseconds PlayoutDelay::depth(Nanoseconds now) {
    forgetBefore(now);
    const Milliseconds wanted = lateness() + kMargin;
    // Rounds up to a whole step: a lateness of 23 ms plus the margin is 33, which becomes 40.
    const Milliseconds stepped{(wanted.count() + kStep.count() - 1) / kStep.count() *
                               kStep.count()};
    const Milliseconds bounded = std::clamp(stepped, floor_, ceiling_);
    // A rise applies at once and restarts the calm period. A fall needs more than one step: from
    // 60, a wish for 50 changes nothing, 40 is taken.
    if (bounded > depth_) {
        depth_ = bounded;
        lastRise_ = now;
    } else if (bounded + kStep < depth_ && now - lastRise_ >= kWindow) {
        depth_ = bounded;
    }
    return depth_;
}

} // namespace zadi::media
