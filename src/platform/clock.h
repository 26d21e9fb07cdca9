#pragma once
// Time source and timers of the whole program. Production uses real time; tests use ManualClock
// (tests/support/doubles), which fires due timers in time order as the test advances it.

#include <chrono>
#include <coroutine>
#include <functional>
#include <memory>

class QObject;

namespace zadi::platform {

using Duration = std::chrono::milliseconds;
using WallTime = std::chrono::time_point<std::chrono::system_clock, std::chrono::microseconds>;
// Time that only moves forward, whatever the system's date and time are set to (stopwatches).
using SteadyTime = std::chrono::time_point<std::chrono::steady_clock, std::chrono::microseconds>;

// Shared between a clock and the handles of one timer; the clock fires only while `armed`.
struct TimerState {
    bool armed = true;
    // Set by the clock: frees what it keeps for the timer, called once when the timer is cancelled.
    std::function<void()> release;
};

// Owns one scheduled timer: cancelling or destroying the handle stops it. Move-only.
class TimerHandle {
public:
    TimerHandle() = default;
    explicit TimerHandle(std::shared_ptr<TimerState> state)
        : state_(std::move(state)) {}
    TimerHandle(TimerHandle&&) noexcept = default;
    TimerHandle& operator=(TimerHandle&& other) noexcept;
    TimerHandle(const TimerHandle&) = delete;
    TimerHandle& operator=(const TimerHandle&) = delete;
    ~TimerHandle() { cancel(); }

    void cancel();
    bool active() const { return state_ && state_->armed; }

private:
    std::shared_ptr<TimerState> state_;
};

class Clock {
public:
    virtual ~Clock() = default;

    // Wall-clock time with microsecond resolution (ids, history times).
    virtual WallTime now() const = 0;
    // Monotonic time for measuring how long something took; a step of the wall clock leaves it be.
    virtual SteadyTime steadyNow() const = 0;
    // Calls `callback` once after `delay` on the event loop.
    [[nodiscard]] virtual TimerHandle singleShot(Duration delay,
                                                 std::function<void()> callback) = 0;
    // Calls `callback` every `period` until the handle is cancelled or destroyed.
    [[nodiscard]] virtual TimerHandle periodic(Duration period, std::function<void()> callback) = 0;

    // Awaitable pause: `co_await clock.sleep(5s);`. Destroying the waiting coroutine cancels it.
    class SleepAwaiter {
    public:
        SleepAwaiter(Clock& clock, Duration delay)
            : clock_(clock)
            , delay_(delay) {}
        bool await_ready() const noexcept { return delay_.count() <= 0; }
        void await_suspend(std::coroutine_handle<> waiter) {
            timer_ = clock_.singleShot(delay_, [waiter] { waiter.resume(); });
        }
        void await_resume() const noexcept {}

    private:
        Clock& clock_;
        Duration delay_;
        TimerHandle timer_;
    };
    SleepAwaiter sleep(Duration delay) { return SleepAwaiter(*this, delay); }

    std::int64_t nowMicrosSinceEpoch() const { return now().time_since_epoch().count(); }
};

// Real time on Qt's event loop. The clock owns its Qt timers: a cancelled timer is freed at once,
// and whatever is still scheduled goes with the clock.
class SystemClock final : public Clock {
public:
    SystemClock();
    ~SystemClock() override;
    SystemClock(const SystemClock&) = delete;
    SystemClock& operator=(const SystemClock&) = delete;

    WallTime now() const override;
    SteadyTime steadyNow() const override;
    TimerHandle singleShot(Duration delay, std::function<void()> callback) override;
    TimerHandle periodic(Duration period, std::function<void()> callback) override;

private:
    TimerHandle start(Duration interval, bool repeat, std::function<void()> callback);

    std::unique_ptr<QObject> timers_;
};

} // namespace zadi::platform
