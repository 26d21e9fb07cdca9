#pragma once
// Plays a WAV file on one sound-server sink, looping without a gap until stopped: the first pass
// starts with a flushing segment seek and every SEGMENT_DONE queues the next pass with a
// non-flushing segment seek, so the sink never runs dry between passes. Only WAV files are
// decoded (wavparse), never arbitrary formats.

#include "host/pipeline_runner.h"
#include "platform/clock.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <cstdint>
#include <memory>

namespace zadi::host {

class RingPlayer {
public:
    explicit RingPlayer(platform::Clock& clock);
    ~RingPlayer();
    RingPlayer(const RingPlayer&) = delete;
    RingPlayer& operator=(const RingPlayer&) = delete;

    // Starts `path` on the sink `device` ("" = the server's default sink), replacing whatever
    // played before. Empty when it now plays, otherwise the reason it does not.
    QCoro::Task<QString> start(QString path, QString device, bool loop);
    void stop();
    bool playing() const { return runner_ != nullptr; }

private:
    void onMessage(GstMessage* message);

    platform::Clock& clock_;
    std::unique_ptr<PipelineRunner> runner_;
    bool loop_ = false;
    // Bumped by every start and stop; a start that finds it changed after a wait was overtaken.
    std::shared_ptr<std::uint64_t> generation_ = std::make_shared<std::uint64_t>(0);
};

} // namespace zadi::host
