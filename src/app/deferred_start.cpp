/*
 * Runs one piece of work at most once, from a clock timer or a direct call, whichever comes first.
 */
#include "app/deferred_start.h"

#include <utility>

namespace zadi::app {

DeferredStart::DeferredStart(platform::Clock& clock, std::function<void()> work)
    : clock_(clock)
    , work_(std::move(work)) {}

void DeferredStart::runAfter(platform::Duration delay) {
    if (!done_)
        timer_ = clock_.singleShot(delay, [this] { runNow(); });
}

void DeferredStart::runNow() {
    // Marked before the work runs, so a nested call returns here.
    if (std::exchange(done_, true))
        return;
    timer_.cancel();
    work_();
}

} // namespace zadi::app
