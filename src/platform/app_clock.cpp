/*
 * Keeps one replaceable clock pointer, which it does not own, and falls back to a lazily built
 * SystemClock.
 */
#include "app_clock.h"

namespace zadi::platform {

namespace {
Clock*& installed() {
    static Clock* clock = nullptr;
    return clock;
}
} // namespace

Clock& appClock() {
    static SystemClock system;
    Clock* clock = installed();
    return clock ? *clock : system;
}

void setAppClock(Clock* clock) {
    installed() = clock;
}

} // namespace zadi::platform
