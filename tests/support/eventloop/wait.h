#pragma once
// Waiting in tests: a coroutine's result, or a condition, on a running Qt event loop. The limits
// only keep a broken test from hanging; nothing is asserted about how long anything took.

#include <QEventLoop>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>

namespace zadi::test {

using namespace std::chrono_literals;

// Runs the event loop until `task` ends and gives its result, rethrowing what it raised; a task
// still waiting after `limit` raises std::runtime_error. (QCoro::waitFor loses a task's exception
// and then waits forever.)
template <typename T> T wait(QCoro::Task<T> task, std::chrono::milliseconds limit = 30s) {
    struct State {
        QEventLoop loop;
        bool done = false;
        std::exception_ptr error;
        std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> result;
    };
    // Shared with the coroutine, which may still end after a limit was reached.
    auto state = std::make_shared<State>();
    auto body = [](std::shared_ptr<State> s, QCoro::Task<T> awaited) -> QCoro::Task<void> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(awaited);
                s->result = true;
            } else {
                s->result = co_await std::move(awaited);
            }
        } catch (...) {
            s->error = std::current_exception();
        }
        s->done = true;
        s->loop.quit();
    };
    auto running = body(state, std::move(task));
    if (!state->done) {
        QTimer::singleShot(limit, &state->loop, [&loop = state->loop] { loop.quit(); });
        state->loop.exec();
    }
    if (!state->done)
        throw std::runtime_error("the operation is still waiting");
    if (state->error)
        std::rethrow_exception(state->error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*state->result);
}

// Runs the event loop until `done` holds or `limit` has passed; whether `done` holds.
bool spinUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s);
// Runs the event loop for `duration`.
void spinFor(std::chrono::milliseconds duration);

} // namespace zadi::test
