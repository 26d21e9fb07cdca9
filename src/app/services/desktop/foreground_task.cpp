/*
 * Holds one process-wide keep-alive handler, absent until _startCallback() runs; start() does not
 * install it.
 */
#include "foreground_task.h"

namespace zadi::app {

namespace {

std::unique_ptr<ForegroundServiceManager::KeepAliveHandler>& installedHandler() {
    static std::unique_ptr<ForegroundServiceManager::KeepAliveHandler> handler;
    return handler;
}

} // namespace

QCoro::Task<void> ForegroundServiceManager::start() {
    co_return;
}

void ForegroundServiceManager::_startCallback() {
    // A second run destroys the earlier handler, so pointers obtained from taskHandler() before it
    // dangle.
    installedHandler() = std::make_unique<KeepAliveHandler>();
}

const ForegroundServiceManager::KeepAliveHandler* ForegroundServiceManager::taskHandler() {
    return installedHandler().get();
}

} // namespace zadi::app
