/*
 * A mutex-guarded count of requests in flight; waitIdle sleeps until finished() brings the count
 * to zero or the limit passes.
 */
#include "engine_requests.h"

namespace zadi::media {

void EngineRequests::started() {
    std::lock_guard lock(mutex_);
    ++underWay_;
}

void EngineRequests::finished() {
    {
        std::lock_guard lock(mutex_);
        --underWay_;
    }
    idle_.notify_all();
}

bool EngineRequests::waitIdle(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    return idle_.wait_for(lock, limit, [this] { return underWay_ == 0; });
}

} // namespace zadi::media
