#include "app/services/sip_service/one_at_a_time.h"

#include <QObject>

#include <QCoro/QCoroSignal>

#include <utility>

namespace zadi::app {

// The tickets handed out and the one being served; `passed` wakes the waiting steps.
struct OneAtATime::Queue : QObject {
    Q_OBJECT
public:
    quint64 issued = 0;
    quint64 serving = 0;
signals:
    void passed();
};

void OneAtATime::Turn::pass() {
    if (const auto queue = std::exchange(queue_, {}).lock()) {
        ++queue->serving;
        emit queue->passed();
    }
}

OneAtATime::Turn& OneAtATime::Turn::operator=(Turn&& other) noexcept {
    if (this != &other) {
        pass();
        queue_ = std::exchange(other.queue_, {});
    }
    return *this;
}

OneAtATime::OneAtATime()
    : queue_(std::make_shared<Queue>()) {}

OneAtATime::~OneAtATime() = default;

QCoro::Task<OneAtATime::Turn> OneAtATime::turn() {
    const std::shared_ptr<Queue> queue = queue_;
    const quint64 mine = queue->issued++;
    while (queue->serving != mine)
        co_await qCoro(queue.get(), &Queue::passed);
    co_return Turn(queue);
}

} // namespace zadi::app

#include "one_at_a_time.moc"
