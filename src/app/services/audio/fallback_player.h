#pragma once
// The audio player that rings an incoming call when the native ringtone cannot: one packaged
// sound file on the system's default output, optionally looping until stopped.

#include <QString>

#include <QCoro/QCoroTask>

namespace zadi::app {

class FallbackPlayer {
public:
    virtual ~FallbackPlayer() = default;

    // Whether the next play repeats the file until stop.
    virtual void setLooping(bool looping) = 0;
    // Plays the sound file at `path`, replacing what played before; throws std::runtime_error
    // with the reason when it cannot.
    virtual QCoro::Task<void> play(QString path) = 0;
    // Stops playing; nothing to do when nothing plays.
    virtual QCoro::Task<void> stop() = 0;
};

} // namespace zadi::app
