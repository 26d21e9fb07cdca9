#pragma once
// Test clock: time stands still until the test advances it; due timers then fire in time order,
// each seeing now() equal to its own due time. The wall clock can also be set, as a user or a
// time service sets the system's: timers and steady time go on unaffected.

#include "platform/clock.h"

#include <cstdint>
#include <vector>

namespace zadi::platform {

class ManualClock final : public Clock {
public:
    explicit ManualClock(WallTime start = WallTime(std::chrono::seconds(1'700'000'000)));

    WallTime now() const override { return now_ + wallStep_; }
    SteadyTime steadyNow() const override { return SteadyTime(now_.time_since_epoch()); }
    TimerHandle singleShot(Duration delay, std::function<void()> callback) override;
    TimerHandle periodic(Duration period, std::function<void()> callback) override;

    // Moves time forward by `step`, firing every timer that falls due on the way.
    void advance(Duration step);
    // Sets the wall clock to `time` without moving timers or steady time.
    void setWallTime(WallTime time) { wallStep_ = time - now_; }
    // Number of armed timers (cancelled ones are not counted).
    std::size_t pendingTimers() const;

private:
    struct Entry {
        WallTime due;
        std::uint64_t order;
        Duration period; // zero for one-shot timers
        std::shared_ptr<TimerState> state;
        std::shared_ptr<std::function<void()>> callback;
    };
    TimerHandle schedule(Duration delay, Duration period, std::function<void()> callback);

    WallTime now_; // the timers' time line; now() adds the steps of the wall clock
    std::chrono::microseconds wallStep_{0};
    std::uint64_t nextOrder_ = 0;
    std::vector<Entry> entries_;
};

} // namespace zadi::platform
