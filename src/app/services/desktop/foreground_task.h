#pragma once
// The foreground service that keeps the process alive while lines are registered on phone-like
// targets. The desktop program is a window that stays running, so starting it has no effect.

#include <QCoro/QCoroTask>

#include <memory>

namespace zadi::app {

class ForegroundServiceManager {
public:
    // A task handler whose start, repeat and destroy events do nothing: it only has to exist
    // while the service runs.
    class KeepAliveHandler {
    public:
        void onStart() {}
        void onRepeat() {}
        void onDestroy() {}
    };

    // Completes at once without effect on the desktop.
    static QCoro::Task<void> start();
    // The installed task handler, or null before the service ran.
    static const KeepAliveHandler* taskHandler();

private:
    // Entry point of the service's background execution: installs the keep-alive handler.
    static void _startCallback();
};

} // namespace zadi::app
