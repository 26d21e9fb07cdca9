#pragma once
// The depth of a call's jitter buffer, from how late the far end's packets arrive: a packet may
// come as late as the depth and still play on time. Deeper at once when packets come later than
// the depth allows; shallower again once the link has been calm for a while. Every change of
// depth costs one small jump in the audio (silence put in or audio left out), so the depth
// moves in whole steps and never back and forth.

#include <chrono>
#include <cstdint>
#include <deque>

namespace zadi::media {

class PlayoutDelay {
public:
    using Nanoseconds = std::chrono::nanoseconds;
    using Milliseconds = std::chrono::milliseconds;

    // Room left above the latest packet seen in the window.
    static constexpr Milliseconds kMargin{10};
    // Depths are multiples of this, and the depth falls only when it can fall by more.
    static constexpr Milliseconds kStep{10};
    // How far back the lateness is remembered, and how long after the last rise it may fall.
    static constexpr Milliseconds kWindow{10000};

    // `floor`: the depth of a calm link; `ceiling`: the most delay ever added for lateness.
    PlayoutDelay(Milliseconds floor, Milliseconds ceiling);

    // A packet stamped `rtpTime` (in units of `clockRate`) arrived at `arrival`, on any
    // steady time base that `depth` is also given.
    void packetArrived(Nanoseconds arrival, std::uint32_t rtpTime, int clockRate);
    // The depth the buffer should have at `now`.
    Milliseconds depth(Nanoseconds now);

    // The latest arrival in the window, over the earliest: how much the link jitters now.
    Milliseconds lateness() const;

private:
    // One second of arrivals: the shortest and the longest transit (arrival minus media time).
    struct Second {
        Nanoseconds start;
        Nanoseconds fastest;
        Nanoseconds slowest;
    };
    void forgetBefore(Nanoseconds now);
    void reset();

    Milliseconds floor_;
    Milliseconds ceiling_;
    Milliseconds depth_;
    Nanoseconds lastRise_{};
    bool seen_ = false;
    std::uint32_t lastRtp_ = 0;
    std::int64_t mediaTicks_ = 0; // unwrapped RTP time of the last packet
    Nanoseconds lastArrival_{};
    int clockRate_ = 0;
    std::deque<Second> seconds_;
};

} // namespace zadi::media
