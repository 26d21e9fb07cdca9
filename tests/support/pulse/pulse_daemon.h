#pragma once
// A private PulseAudio daemon for tests: started in a fresh temporary folder with the null sinks
// and virtual microphones a test asks for, reachable only through its own socket, stopped by
// its PID when the object goes away. Works headless and as root, without D-Bus.
//
// Usage:
//   zadi::test::PulseConfig config;
//   config.sinks = {{"speaker", "Alto-falante"}};
//   config.mics = {{"headset_mic", "Microfone", "headset_feed"}};
//   zadi::test::PulseDaemon pulse(config);
//   pulse.exportEnvironment();       // this process's libpulse, pulsesrc and pulsesink use it
//   pulse.play("headset_feed", samples);              // what the virtual microphone hears
//   auto heard = pulse.record({"speaker.monitor"}, 1s); // what a sink played
//
// A virtual microphone is a remapped source over the monitor of its own null sink ("feed"):
// whatever is played into the feed sink is what the microphone captures. The feed sink is
// created with the microphone. All audio crosses the daemon as 48 kHz 16-bit mono.
// Needs the Debian packages pulseaudio and pulseaudio-utils (pactl, pacat, parec).

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

namespace zadi::test {

struct NullSink {
    QString name;
    QString description;
};

struct VirtualMic {
    QString name;
    QString description;
    QString feedSink;
};

struct PulseConfig {
    std::vector<NullSink> sinks;
    std::vector<VirtualMic> mics;
    QString defaultSink;   // "" = the first sink
    QString defaultSource; // "" = the first microphone
};

class PulseDaemon {
public:
    // Starts the daemon and waits until it answers; throws std::runtime_error when it cannot.
    explicit PulseDaemon(const PulseConfig& config);
    ~PulseDaemon();
    PulseDaemon(const PulseDaemon&) = delete;
    PulseDaemon& operator=(const PulseDaemon&) = delete;

    // "unix:<socket path>".
    QString serverAddress() const;
    // Points PULSE_SERVER (and a client configuration without autospawn) of this process at the
    // daemon. Call before anything in the process talks to a sound server.
    void exportEnvironment() const;

    // Runs pactl against the daemon and returns its standard output; throws on failure.
    QString pactl(const QStringList& arguments) const;
    // Records `duration` of each of `sources` at the same time (a sink's monitor is
    // "<sink>.monitor"), one recording per source. The window opens once every recorder gets
    // data (up to two seconds after the call with a silent null sink). Keeps Qt's event loop
    // running meanwhile, so the code under test goes on working.
    std::vector<std::vector<std::int16_t>> record(const QStringList& sources,
                                                  std::chrono::milliseconds duration) const;
    // Plays `samples` into `sink` in the background, until they end or the returned process is
    // destroyed.
    std::unique_ptr<QProcess> play(const QString& sink,
                                   const std::vector<std::int16_t>& samples) const;

    static constexpr int sampleRate = 48000;
    // A sine tone at `frequency` Hz and `amplitude` (0 to 1 of full scale).
    static std::vector<std::int16_t> tone(double frequency, double amplitude,
                                          std::chrono::milliseconds duration);

private:
    QProcessEnvironment clientEnvironment() const;
    QStringList streamArguments() const;

    QTemporaryDir dir_;
    QProcess daemon_;
};

// Root mean square of `samples` as a fraction of full scale.
double rms(const std::vector<std::int16_t>& samples);
// Relative power of `frequency` in `samples` (Goertzel), as a fraction of full-scale power.
double tonePower(const std::vector<std::int16_t>& samples, double frequency, int rate);

} // namespace zadi::test
