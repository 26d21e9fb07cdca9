#include "clock.h"

#include <QTimer>

namespace zadi::platform {

TimerHandle& TimerHandle::operator=(TimerHandle&& other) noexcept
{
    if (this != &other) {
        cancel();
        state_ = std::move(other.state_);
    }
    return *this;
}

void TimerHandle::cancel()
{
    if (state_)
        state_->armed = false;
    state_.reset();
}

WallTime SystemClock::now() const
{
    return std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now());
}

SteadyTime SystemClock::steadyNow() const {
    return std::chrono::time_point_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now());
}

namespace {

TimerHandle startQtTimer(Duration interval, bool repeat, std::function<void()> callback)
{
    auto state = std::make_shared<TimerState>();
    auto* timer = new QTimer();
    timer->setTimerType(Qt::PreciseTimer);
    timer->setSingleShot(!repeat);
    timer->setInterval(static_cast<int>(interval.count()));
    QObject::connect(timer, &QTimer::timeout, timer, [timer, state, repeat, cb = std::move(callback)] {
        if (!state->armed) {
            timer->deleteLater();
            return;
        }
        if (!repeat)
            state->armed = false;
        cb();
        if (!repeat || !state->armed)
            timer->deleteLater();
    });
    timer->start();
    // A cancelled timer is reaped at its next tick; periodic ones check at every tick.
    return TimerHandle(state);
}

} // namespace

TimerHandle SystemClock::singleShot(Duration delay, std::function<void()> callback)
{
    return startQtTimer(delay, false, std::move(callback));
}

TimerHandle SystemClock::periodic(Duration period, std::function<void()> callback)
{
    return startQtTimer(period, true, std::move(callback));
}

} // namespace zadi::platform
