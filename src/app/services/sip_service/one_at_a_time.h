#pragma once
// Runs asynchronous steps one after another, in the order they asked for their turn, however
// their waits interleave: `const auto turn = co_await steps.turn();` waits for the steps that
// asked before; the next one goes on once `turn` is gone. Main thread only.

#include <QCoro/QCoroTask>

#include <memory>

namespace zadi::app {

class OneAtATime {
    struct Queue;

public:
    // Held while a step runs; moving it hands the turn on with it.
    class Turn {
    public:
        Turn() = default;
        explicit Turn(std::weak_ptr<Queue> queue)
            : queue_(std::move(queue)) {}
        Turn(Turn&& other) noexcept = default;
        Turn& operator=(Turn&& other) noexcept;
        Turn(const Turn&) = delete;
        Turn& operator=(const Turn&) = delete;
        ~Turn() { pass(); }

    private:
        void pass();
        std::weak_ptr<Queue> queue_;
    };

    OneAtATime();
    ~OneAtATime();
    OneAtATime(const OneAtATime&) = delete;
    OneAtATime& operator=(const OneAtATime&) = delete;

    // Waits until every step that asked before has given its turn back.
    QCoro::Task<Turn> turn();

private:
    std::shared_ptr<Queue> queue_;
};

} // namespace zadi::app
