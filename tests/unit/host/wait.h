#pragma once
// Runs the event loop until a task ends and gives its result, rethrowing what it threw.
// (QCoro::waitFor loses a task's exception and then waits forever.)

#include <QEventLoop>
#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>

namespace zadi::testing {

namespace detail {
template <typename T>
QCoro::Task<void> capture(QCoro::Task<T>& task, std::optional<T>& result, std::exception_ptr& error,
                          QEventLoop& loop, bool& done) {
    try {
        result = co_await task;
    } catch (...) {
        error = std::current_exception();
    }
    done = true;
    loop.quit();
}
} // namespace detail

template <typename T> T wait(QCoro::Task<T> task) {
    std::optional<T> result;
    std::exception_ptr error;
    QEventLoop loop;
    bool done = false;
    auto running = detail::capture(task, result, error, loop, done);
    if (!done) {
        loop.exec();
    }
    if (error) {
        std::rethrow_exception(error);
    }
    return std::move(*result);
}

} // namespace zadi::testing
