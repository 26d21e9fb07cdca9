/*
 * Keeps timers as entries on a time line that only advance() moves: it repeatedly takes the
 * earliest entry, sets `now_` to its due time and runs it. Each entry shares a TimerState with its
 * handle, and clearing `armed` retires the timer.
 */
#include "doubles/manual_clock.h"

#include <algorithm>

namespace zadi::platform {

ManualClock::ManualClock(WallTime start)
    : now_(start) {}

TimerHandle ManualClock::schedule(Duration delay, Duration period, std::function<void()> callback) {
    auto state = std::make_shared<TimerState>();
    // A negative delay counts as zero, so such a timer is due at the next advance(), even
    // advance(0).
    entries_.push_back({now_ + std::max(delay, Duration(0)), nextOrder_++, period, state,
                        std::make_shared<std::function<void()>>(std::move(callback))});
    return TimerHandle(state);
}

TimerHandle ManualClock::singleShot(Duration delay, std::function<void()> callback) {
    return schedule(delay, Duration(0), std::move(callback));
}

TimerHandle ManualClock::periodic(Duration period, std::function<void()> callback) {
    // A period of zero would mark the entry as one-shot, hence the minimum of one tick.
    return schedule(period, std::max(period, Duration(1)), std::move(callback));
}

void ManualClock::advance(Duration step) {
    const WallTime target = now_ + step;
    for (;;) {
        // Repeated each round, because a callback may have cancelled other timers.
        std::erase_if(entries_, [](const Entry& e) { return !e.state->armed; });
        auto next =
            std::min_element(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) {
                return a.due != b.due ? a.due < b.due : a.order < b.order;
            });
        if (next == entries_.end() || next->due > target)
            break;
        now_ = next->due;
        // The callback may add timers and so invalidate `next`; the shared pointer is copied and
        // the entry updated before it runs.
        auto callback = next->callback;
        if (next->period.count() > 0) {
            // Counted from the due time: with period 10 from time 0, advance(25) fires at 10 and
            // 20 and leaves 30.
            next->due += next->period;
            next->order = nextOrder_++;
        } else {
            next->state->armed = false;
        }
        (*callback)();
    }
    now_ = target;
}

std::size_t ManualClock::pendingTimers() const {
    return static_cast<std::size_t>(std::count_if(entries_.begin(), entries_.end(),
                                                  [](const Entry& e) { return e.state->armed; }));
}

} // namespace zadi::platform
