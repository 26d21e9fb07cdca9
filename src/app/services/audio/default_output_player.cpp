#include "default_output_player.h"

#include <stdexcept>

namespace zadi::app {

DefaultOutputPlayer::DefaultOutputPlayer(platform::Clock& clock)
    : player_(clock) {}

QCoro::Task<void> DefaultOutputPlayer::play(QString path) {
    // An empty device is the server's default sink.
    const QString error = co_await player_.start(path, QString(), looping_);
    if (!error.isEmpty())
        throw std::runtime_error(error.toStdString());
}

QCoro::Task<void> DefaultOutputPlayer::stop() {
    player_.stop();
    co_return;
}

} // namespace zadi::app
