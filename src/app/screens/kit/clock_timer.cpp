/*
 * Each property change ends in arm(), which drops the pending timer and starts a full interval
 * anew. Nothing is scheduled before componentComplete(), so the order in which QML sets the
 * properties does not matter.
 */
#include "clock_timer.h"

#include "platform/app_clock.h"

namespace zadi::app {

ClockTimer::ClockTimer(QObject* parent)
    : QObject(parent) {}

void ClockTimer::setInterval(int interval) {
    if (interval == interval_)
        return;
    interval_ = interval;
    emit intervalChanged();
    arm();
}

void ClockTimer::setRepeat(bool repeat) {
    if (repeat == repeat_)
        return;
    repeat_ = repeat;
    emit repeatChanged();
    arm();
}

void ClockTimer::setRunning(bool running) {
    if (running == running_)
        return;
    running_ = running;
    emit runningChanged();
    arm();
}

void ClockTimer::restart() {
    if (!running_) {
        setRunning(true);
        return;
    }
    // setRunning(true) would return early on a running timer, so it is armed directly.
    arm();
}

void ClockTimer::componentComplete() {
    complete_ = true;
    arm();
}

void ClockTimer::arm() {
    timer_.cancel();
    if (!complete_ || !running_)
        return;
    // An interval of 0 or less becomes 1 ms.
    const platform::Duration period(std::max(interval_, 1));
    platform::Clock& clock = platform::appClock();
    timer_ = repeat_ ? clock.periodic(period, [this] { fire(); })
                     : clock.singleShot(period, [this] { fire(); });
}

void ClockTimer::fire() {
    // Cleared before triggered(), so a handler can start the timer again.
    if (!repeat_) {
        running_ = false;
        emit runningChanged();
    }
    emit triggered();
}

} // namespace zadi::app
