#pragma once
// Meters one sound-server source for the microphone test: pulsesrc feeds a `level` element and
// the loudest channel's RMS of each 50 ms block becomes the current level on a 0.0 to 1.0
// meter scale (see meterLevel).

#include "host/pipeline_runner.h"
#include "platform/clock.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <cstdint>
#include <memory>

namespace zadi::host {

// Maps an RMS level in dBFS onto the meter: a 60 dB window, -60 dBFS and below (including the
// -700 dBFS that `level` reports for digital silence) read 0.0, 0 dBFS reads 1.0, linear in dB
// between. Speech at a usual -30 to -20 dBFS fills half to two thirds of the meter.
double meterLevel(double rmsDb);

class MicMeter {
public:
    explicit MicMeter(platform::Clock& clock);
    ~MicMeter();
    MicMeter(const MicMeter&) = delete;
    MicMeter& operator=(const MicMeter&) = delete;

    // Opens the source `device` ("" = the server's default source) and waits for its first
    // measurement. Empty when the meter runs, otherwise the reason it does not.
    QCoro::Task<QString> start(QString device);
    void stop();
    bool running() const { return runner_ != nullptr; }
    // The latest level, 0.0 when no meter runs.
    double level() const { return running() ? level_ : 0.0; }

private:
    void onMessage(GstMessage* message);

    platform::Clock& clock_;
    std::unique_ptr<PipelineRunner> runner_;
    double level_ = 0.0;
    // Bumped by every start and stop; a start that finds it changed after a wait was overtaken.
    std::shared_ptr<std::uint64_t> generation_ = std::make_shared<std::uint64_t>(0);
};

} // namespace zadi::host
