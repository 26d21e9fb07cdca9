// Deferred start-up work runs exactly once: when its delay ends, or sooner when it is needed.

#include "app/deferred_start.h"
#include "doubles/manual_clock.h"

#include <gtest/gtest.h>

namespace zadi::app {
namespace {

using namespace std::chrono_literals;

struct Case {
    const char* name;
    std::optional<platform::Duration> delay;    // runAfter, when given
    std::optional<platform::Duration> neededAt; // runNow at this time, when given
    platform::Duration ranAt;
};

TEST(DeferredStart, RunsOnceWhenItsDelayEndsOrWhenNeededSooner) {
    const Case cases[] = {
        {"the delay ends", 2s, std::nullopt, 2s},
        {"needed before the delay ends", 2s, 500ms, 500ms},
        {"needed after it ran", 2s, 3s, 2s},
        {"needed without a delay", std::nullopt, 1s, 1s},
    };
    // Each row gets a fresh clock and object, so times count from zero.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::ManualClock clock;
        const platform::WallTime start = clock.now();
        std::vector<platform::Duration> runs;
        DeferredStart work(clock, [&] {
            // Stores the time since the start, not just a count, so that a run at the wrong moment
            // fails too.
            runs.push_back(std::chrono::duration_cast<platform::Duration>(clock.now() - start));
        });
        if (c.delay)
            work.runAfter(*c.delay);
        // runNow comes before the advance, so it happens exactly at t: for 500ms, after five
        // steps. A neededAt that is not a multiple of 100ms up to 5s would never match.
        for (platform::Duration t = 0ms; t <= 5s; t += 100ms) {
            if (c.neededAt == t)
                work.runNow();
            clock.advance(100ms);
        }
        // One element means one run: in the third row, runNow at 3s must add nothing to the run at
        // 2s.
        EXPECT_EQ(runs, std::vector<platform::Duration>{c.ranAt});
        EXPECT_EQ(clock.pendingTimers(), 0u);
    }
}

TEST(DeferredStart, WorkGoneBeforeItsDelayNeverRuns) {
    platform::ManualClock clock;
    bool ran = false;
    {
        // The inner block destroys the object while its timer is pending; the clock then passes
        // the 2s mark.
        DeferredStart work(clock, [&] { ran = true; });
        work.runAfter(2s);
    }
    clock.advance(3s);
    EXPECT_FALSE(ran);
}

} // namespace
} // namespace zadi::app
