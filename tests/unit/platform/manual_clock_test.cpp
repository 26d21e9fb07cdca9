#include "doubles/manual_clock.h"

#include <gtest/gtest.h>

#include <string>

using namespace std::chrono_literals;
using zadi::platform::Duration;
using zadi::platform::ManualClock;
using zadi::platform::TimerHandle;

namespace {

// A coroutine that runs eagerly and records when it wakes after sleeping.
struct Eager {
    struct promise_type {
        Eager get_return_object() { return {}; }
        std::suspend_never initial_suspend() noexcept { return {}; }
        std::suspend_never final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { std::terminate(); }
    };
};

Eager sleeper(ManualClock& clock, Duration delay, std::string& trace) {
    trace += "start;";
    co_await clock.sleep(delay);
    trace += "woke@" + std::to_string((clock.now().time_since_epoch() % 1h).count() / 1000) + ";";
}

} // namespace

TEST(ManualClock, FiresDueTimersInTimeOrderAtTheirOwnDueTime) {
    ManualClock clock;
    const auto t0 = clock.now();
    std::vector<std::pair<std::string, Duration>> fired;
    auto record = [&](std::string name) {
        return [&, name] {
            fired.emplace_back(name, std::chrono::duration_cast<Duration>(clock.now() - t0));
        };
    };
    auto late = clock.singleShot(300ms, record("late"));
    auto early = clock.singleShot(100ms, record("early"));
    auto tie = clock.singleShot(100ms, record("tie"));
    auto beyond = clock.singleShot(1s, record("beyond"));

    clock.advance(500ms);

    ASSERT_EQ(fired.size(), 3u);
    EXPECT_EQ(fired[0], std::make_pair(std::string("early"), Duration(100)));
    EXPECT_EQ(fired[1], std::make_pair(std::string("tie"), Duration(100)));
    EXPECT_EQ(fired[2], std::make_pair(std::string("late"), Duration(300)));
    EXPECT_EQ(clock.now() - t0, 500ms);
    EXPECT_FALSE(early.active());
    EXPECT_TRUE(beyond.active());
}

TEST(ManualClock, PeriodicTimerRepeatsUntilCancelledOrDestroyed) {
    ManualClock clock;
    int ticks = 0;
    {
        TimerHandle timer = clock.periodic(60s, [&] { ++ticks; });
        clock.advance(59s);
        EXPECT_EQ(ticks, 0);
        clock.advance(3min + 1s);
        EXPECT_EQ(ticks, 4);
    }
    clock.advance(10min);
    EXPECT_EQ(ticks, 4);
    EXPECT_EQ(clock.pendingTimers(), 0u);
}

TEST(ManualClock, CallbacksMayScheduleAndCancelTimers) {
    ManualClock clock;
    std::string trace;
    TimerHandle second;
    TimerHandle victim = clock.singleShot(250ms, [&] { trace += "victim;"; });
    TimerHandle first = clock.singleShot(100ms, [&] {
        trace += "first;";
        victim.cancel();
        second = clock.singleShot(100ms, [&] { trace += "second;"; });
    });
    clock.advance(1s);
    EXPECT_EQ(trace, "first;second;");
}

TEST(ManualClock, SleepResumesTheCoroutineWhenTimeArrives) {
    ManualClock clock(zadi::platform::WallTime(0s));
    std::string trace;
    sleeper(clock, 12s, trace);
    EXPECT_EQ(trace, "start;");
    clock.advance(11s);
    EXPECT_EQ(trace, "start;");
    clock.advance(1s);
    EXPECT_EQ(trace, "start;woke@12000;");
}

TEST(ManualClock, MovingAHandleKeepsOneTimerAndAssigningCancelsTheOld) {
    ManualClock clock;
    int a = 0, b = 0;
    TimerHandle handle = clock.singleShot(1s, [&] { ++a; });
    TimerHandle moved = std::move(handle);
    moved = clock.singleShot(2s, [&] { ++b; });
    clock.advance(5s);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 1);
}

TEST(ManualClock, SettingTheWallClockMovesNeitherTimersNorSteadyTime) {
    ManualClock clock;
    const auto wall = clock.now();
    const auto steady = clock.steadyNow();
    int fired = 0;
    TimerHandle timer = clock.singleShot(10s, [&] { ++fired; });
    clock.setWallTime(wall - 1h);
    EXPECT_EQ(clock.now(), wall - 1h);
    EXPECT_EQ(clock.steadyNow(), steady);
    clock.advance(10s);
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(clock.now(), wall - 1h + 10s);
    EXPECT_EQ(clock.steadyNow(), steady + 10s);
}
