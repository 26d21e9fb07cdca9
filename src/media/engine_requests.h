#pragma once
// The requests (descriptions, offers, answers, statistics) webrtcbin is still working on. It
// carries them out on a thread of its own and brings transports up as it goes; a pipeline
// stopped under one is left with a transport running (its ICE agent and sockets) that nothing
// frees. A session stops its pipeline only once none is under way.

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace zadi::media {

class EngineRequests {
public:
    // Before a request is handed to the engine.
    void started();
    // Any thread: the engine has let go of a request (it finished, or refused it).
    void finished();
    // Until no request is under way, at most `limit`; false when one still is.
    bool waitIdle(std::chrono::milliseconds limit);

private:
    std::mutex mutex_;
    std::condition_variable idle_;
    int underWay_ = 0;
};

} // namespace zadi::media
