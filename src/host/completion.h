#pragma once
// A one-shot result that a callback delivers and a coroutine awaits. The waiting coroutine is
// resumed from the event loop, never from inside the callback that completed it, so a callback
// from libpulse or GStreamer never runs coroutine code (which may destroy the caller) on its own
// stack. A coroutine destroyed while waiting is simply never resumed.

#include <QCoreApplication>
#include <QMetaObject>

#include <coroutine>
#include <memory>
#include <optional>
#include <utility>

namespace zadi::host {

template <typename T> class Completion {
    struct State {
        std::optional<T> value;
        std::coroutine_handle<> waiter;
    };

public:
    Completion()
        : state_(std::make_shared<State>()) {}

    bool done() const { return state_->value.has_value(); }

    // Delivers the result; later calls are ignored. Must run on the event loop's thread.
    void complete(T value) const {
        if (state_->value) {
            return;
        }
        state_->value = std::move(value);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [state = state_] {
                if (auto waiter = std::exchange(state->waiter, {})) {
                    waiter.resume();
                }
            },
            Qt::QueuedConnection);
    }

    class Awaiter {
    public:
        explicit Awaiter(std::shared_ptr<State> state)
            : state_(std::move(state)) {}
        Awaiter(const Awaiter&) = delete;
        Awaiter& operator=(const Awaiter&) = delete;
        ~Awaiter() {
            if (state_->waiter == handle_) {
                state_->waiter = {};
            }
        }
        bool await_ready() const noexcept { return state_->value.has_value(); }
        void await_suspend(std::coroutine_handle<> handle) {
            handle_ = handle;
            state_->waiter = handle;
        }
        T await_resume() { return *state_->value; }

    private:
        std::shared_ptr<State> state_;
        std::coroutine_handle<> handle_;
    };

    Awaiter operator co_await() const { return Awaiter(state_); }

private:
    std::shared_ptr<State> state_;
};

} // namespace zadi::host
