#pragma once
// A private PulseAudio daemon with null sinks for media tests, a tone player feeding a sink
// (a virtual microphone is the sink's monitor) and a probe that listens to a sink's monitor
// and tells which tone it hears.

#include <gst/gst.h>

#include <ostream>
#include <string>
#include <sys/types.h>
#include <vector>

namespace zadi::media::test {

// Started in a fresh folder; PULSE_SERVER points at it for the rest of the process.
class PulseDaemon {
public:
    explicit PulseDaemon(const std::vector<std::string>& sinks);
    ~PulseDaemon();
    bool running() const { return pid_ > 0; }

private:
    std::string folder_;
    pid_t pid_ = -1;
};

// Plays a sine tone into a sink until destroyed.
class TonePlayer {
public:
    TonePlayer(const std::string& sink, double hz);
    ~TonePlayer();

private:
    GstElement* pipeline_;
};

// An acoustic echo path: what plays on `speaker` comes back, delayed, into the sink whose
// monitor is a microphone.
class EchoPath {
public:
    EchoPath(const std::string& speaker, const std::string& microphoneFeed);
    ~EchoPath();

private:
    std::string module_;
};

// What a probe heard over a stretch of time.
struct Heard {
    friend std::ostream& operator<<(std::ostream& out, const Heard& h) {
        return out << h.levelDb << " dBFS, tone share " << h.toneShare;
    }
    double levelDb = -100; // RMS level in dBFS
    double toneShare = 0;  // share of the energy at the asked frequency, 0 ... 1
    bool tone(double minimumShare = 0.5) const {
        return levelDb > -45 && toneShare >= minimumShare;
    }
    bool silent() const { return levelDb < -55; }
};

// The level of `samples` (-1 ... 1 at `sampleRate`) and the share of their energy at `hz`.
Heard analyse(const std::vector<double>& samples, double hz, double sampleRate);

// Dips in a steady sound: the 5 ms windows of `samples` whose level is `depthDb` or more under
// the median window's. A lost packet that nothing repairs or conceals is four such windows.
int dipsIn(const std::vector<double>& samples, double sampleRate, double depthDb = 10);

// Records the monitor of a sink at 16 kHz.
class SinkProbe {
public:
    explicit SinkProbe(const std::string& sink);
    ~SinkProbe();
    // Forgets what was recorded so far.
    void reset();
    // Analyses what was recorded since the last reset for a tone at `hz`.
    Heard heard(double hz);
    // What was recorded since the last reset, at 16 kHz, -1 ... 1; forgets it.
    std::vector<double> take();

private:
    GstElement* pipeline_;
    GstElement* appsink_;
};

} // namespace zadi::media::test
