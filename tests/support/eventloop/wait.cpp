#include "eventloop/wait.h"

#include <QDeadlineTimer>

namespace zadi::test {

bool spinUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    if (done())
        return true;
    // The loop sleeps in the event dispatcher between looks, so a waiting test costs no CPU.
    const QDeadlineTimer deadline(limit);
    QEventLoop loop;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
        if (done() || deadline.hasExpired())
            loop.quit();
    });
    look.start(5ms);
    loop.exec();
    return done();
}

void spinFor(std::chrono::milliseconds duration) {
    spinUntil([] { return false; }, duration);
}

} // namespace zadi::test
