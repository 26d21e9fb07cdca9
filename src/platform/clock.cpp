/*
 * Runs timers as QTimers under one owner object and hands each caller a handle. Clock, handle and
 * timeout lambda meet in a shared TimerState: the handle disarms it and calls its release hook,
 * while the lambda checks it before running the callback. Timeouts need a running Qt event loop.
 */
#include "clock.h"

#include <QPointer>
#include <QTimer>

namespace zadi::platform {

TimerHandle& TimerHandle::operator=(TimerHandle&& other) noexcept {
    if (this != &other) {
        // The timer held so far is stopped before the other handle's state is taken over.
        cancel();
        state_ = std::move(other.state_);
    }
    return *this;
}

void TimerHandle::cancel() {
    if (state_ && state_->armed) {
        // Disarming and emptying the hook before calling it means release runs at most once, even
        // if cancel is entered again.
        state_->armed = false;
        if (auto release = std::exchange(state_->release, {}))
            release();
    }
    state_.reset();
}

WallTime SystemClock::now() const {
    return std::chrono::time_point_cast<std::chrono::microseconds>(
        std::chrono::system_clock::now());
}

SteadyTime SystemClock::steadyNow() const {
    return std::chrono::time_point_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now());
}

SystemClock::SystemClock()
    : timers_(std::make_unique<QObject>()) {}

// Deleting the owner deletes every timer still scheduled, with its callback.
SystemClock::~SystemClock() = default;

TimerHandle SystemClock::start(Duration interval, bool repeat, std::function<void()> callback) {
    auto state = std::make_shared<TimerState>();
    auto* timer = new QTimer(timers_.get());
    timer->setTimerType(Qt::PreciseTimer);
    timer->setSingleShot(!repeat);
    timer->setInterval(static_cast<int>(interval.count()));
    // The timer may be cancelled from inside its own callback: it is deleted from the event loop.
    state->release = [timer = QPointer<QTimer>(timer)] {
        if (timer) {
            timer->stop();
            timer->deleteLater();
        }
    };
    QObject::connect(timer, &QTimer::timeout, timer,
                     [timer, state, repeat, cb = std::move(callback)] {
                         if (!state->armed)
                             return;
                         // A one-shot is spent before its callback runs: active() is already false
                         // inside it, and cancelling there does nothing. A periodic timer stays
                         // armed until its handle cancels it.
                         if (!repeat) {
                             state->armed = false;
                             state->release = {};
                         }
                         cb();
                         if (!repeat)
                             timer->deleteLater();
                     });
    timer->start();
    return TimerHandle(state);
}

TimerHandle SystemClock::singleShot(Duration delay, std::function<void()> callback) {
    return start(delay, false, std::move(callback));
}

TimerHandle SystemClock::periodic(Duration period, std::function<void()> callback) {
    return start(period, true, std::move(callback));
}

} // namespace zadi::platform
