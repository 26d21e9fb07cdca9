#pragma once
// Start-up work that nothing needs before the window is on screen: it runs once, a moment after
// it is scheduled, or at once when something needs it sooner.

#include "platform/clock.h"

#include <functional>

namespace zadi::app {

class DeferredStart {
public:
    DeferredStart(platform::Clock& clock, std::function<void()> work);

    // Runs the work `delay` from now unless it has run by then.
    void runAfter(platform::Duration delay);
    // Runs the work now unless it has run.
    void runNow();

private:
    platform::Clock& clock_;
    std::function<void()> work_;
    platform::TimerHandle timer_;
    bool done_ = false;
};

} // namespace zadi::app
