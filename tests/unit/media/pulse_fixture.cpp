#include "pulse_fixture.h"

#include <gst/app/gstappsink.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <numbers>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace zadi::media::test {

namespace {

bool canConnect(const std::string& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Copies at most one byte less than the array holds, so the zeroed last byte still ends the
    // string.
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

GstElement* launch(const std::string& description) {
    // gst_parse_launch can set an error and still return a partial pipeline, so the error is
    // printed and the result is handed on either way.
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
    if (error) {
        g_printerr("pipeline '%s': %s\n", description.c_str(), error->message);
        g_error_free(error);
    }
    return pipeline;
}

} // namespace

// Spawns the daemon on a script written here, then waits up to 20 s (400 times 50 ms) for its
// socket to accept. On failure pid_ ends as -1, which running() reports as false.
PulseDaemon::PulseDaemon(const std::vector<std::string>& sinks) {
    char pattern[] = "/tmp/zadi-pulse.XXXXXX";
    folder_ = mkdtemp(pattern);
    const std::string socketPath = folder_ + "/native";
    {
        // The enclosing block closes the script, and so flushes it, before the daemon is spawned
        // to read it.
        std::ofstream script(folder_ + "/default.pa");
        script << "load-module module-native-protocol-unix auth-anonymous=1 socket=" << socketPath
               << "\n";
        for (const std::string& sink : sinks)
            script << "load-module module-null-sink sink_name=" << sink << " rate=48000\n";
    }
    const std::string config = folder_ + "/default.pa";
    const std::string logFile = folder_ + "/daemon.log";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child carries these out in order: output goes to the log first, then the error stream is
    // made a copy of it.
    posix_spawn_file_actions_addopen(&actions, 1, logFile.c_str(), O_WRONLY | O_CREAT, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    // Set before the spawn because the child receives this process's environment; PULSE_SERVER
    // follows after it, so the daemon does not inherit that one.
    setenv("PULSE_RUNTIME_PATH", folder_.c_str(), 1);
    setenv("PULSE_STATE_PATH", folder_.c_str(), 1);
    // With "-n" the default script is skipped and only the one after "-F" is run. Staying in the
    // foreground keeps pid_ the daemon's own process, which the destructor signals.
    std::vector<std::string> args{"pulseaudio",
                                  "-n",
                                  "--daemonize=no",
                                  "--exit-idle-time=-1",
                                  "--use-pid-file=no",
                                  "--disallow-exit",
                                  "--log-target=stderr",
                                  "-F",
                                  config};
    std::vector<char*> argv;
    // Taken by reference: the pointers must lead into the strings held by args, not into copies
    // that end with each turn.
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawnp(&pid_, "pulseaudio", &actions, nullptr, argv.data(), environ) != 0)
        pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    setenv("PULSE_SERVER", ("unix:" + socketPath).c_str(), 1);
    for (int i = 0; i < 400 && pid_ > 0 && !canConnect(socketPath); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // The loop also ends when its time runs out, so the socket is tried once more; a daemon that
    // fails is killed and reaped after its log is shown.
    if (pid_ > 0 && !canConnect(socketPath)) {
        std::ifstream log(logFile);
        std::cerr << "pulseaudio did not start:\n" << log.rdbuf();
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
}

PulseDaemon::~PulseDaemon() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        // Waits for the daemon to exit before its folder is removed.
        waitpid(pid_, nullptr, 0);
    }
    std::system(("rm -rf '" + folder_ + "'").c_str());
}

// A sine with a peak of 0.3 has an RMS of about 0.212, or -13.5 dBFS, well above the -45 dBFS that
// Heard::tone() asks for.
TonePlayer::TonePlayer(const std::string& sink, double hz)
    : pipeline_(launch("audiotestsrc is-live=true wave=sine volume=0.3 freq=" + std::to_string(hz) +
                       " ! pulsesink device=" + sink)) {
    gst_element_set_state(pipeline_, GST_STATE_PLAYING);
}

TonePlayer::~TonePlayer() {
    // GStreamer requires an element to be in the NULL state before its last reference goes.
    gst_element_set_state(pipeline_, GST_STATE_NULL);
    gst_object_unref(pipeline_);
}

EchoPath::EchoPath(const std::string& speaker, const std::string& microphoneFeed) {
    // The sound server's own loopback keeps the delay steady (60 ms) without dropouts.
    const std::string command = "pactl load-module module-loopback source=" + speaker +
                                ".monitor sink=" + microphoneFeed + " latency_msec=60";
    // pactl prints the index of the loaded module, which the destructor needs to unload it. If
    // nothing can be read, module_ stays empty and nothing is unloaded.
    if (FILE* out = popen(command.c_str(), "r")) {
        char index[32] = {};
        if (fgets(index, sizeof index, out))
            module_ = std::to_string(std::atoi(index));
        pclose(out);
    }
}

EchoPath::~EchoPath() {
    if (!module_.empty())
        std::system(("pactl unload-module " + module_).c_str());
}

SinkProbe::SinkProbe(const std::string& sink)
    : pipeline_(launch("pulsesrc device=" + sink +
                       ".monitor ! audioconvert ! audioresample ! "
                       "audio/x-raw,format=S16LE,rate=16000,channels=1 ! appsink name=probe "
                       "sync=false"))
    , appsink_(gst_bin_get_by_name(GST_BIN(pipeline_), "probe")) {
    gst_element_set_state(pipeline_, GST_STATE_PLAYING);
    // Recording has begun once the first sample is in.
    if (GstSample* first = gst_app_sink_try_pull_sample(GST_APP_SINK(appsink_), 5 * GST_SECOND))
        gst_sample_unref(first);
}

SinkProbe::~SinkProbe() {
    gst_element_set_state(pipeline_, GST_STATE_NULL);
    // gst_bin_get_by_name returned a reference of its own, so it is released besides the
    // pipeline's.
    gst_object_unref(appsink_);
    gst_object_unref(pipeline_);
}

void SinkProbe::reset() {
    // A timeout of 0 takes only what is already queued, so the loop ends once the queue is empty.
    while (GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(appsink_), 0))
        gst_sample_unref(sample);
}

Heard SinkProbe::heard(double hz) {
    return analyse(take(), hz, 16000);
}

std::vector<double> SinkProbe::take() {
    std::vector<double> samples;
    while (GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(appsink_), 0)) {
        GstMapInfo map;
        GstBuffer* buffer = gst_sample_get_buffer(sample);
        if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
            const auto* data = reinterpret_cast<const std::int16_t*>(map.data);
            for (gsize i = 0; i < map.size / 2; ++i)
                samples.push_back(data[i] / 32768.0);
            gst_buffer_unmap(buffer, &map);
        }
        gst_sample_unref(sample);
    }
    return samples;
}

int dipsIn(const std::vector<double>& samples, double sampleRate, double depthDb) {
    const auto window = static_cast<std::size_t>(sampleRate / 200);
    std::vector<double> levels;
    for (std::size_t start = 0; start + window <= samples.size(); start += window) {
        double energy = 0;
        for (std::size_t i = start; i < start + window; ++i)
            energy += samples[i] * samples[i];
        levels.push_back(10 * std::log10(energy / static_cast<double>(window) + 1e-12));
    }
    if (levels.empty())
        return 0;
    std::vector<double> sorted = levels;
    std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
    const double median = sorted[sorted.size() / 2];
    return static_cast<int>(std::count_if(levels.begin(), levels.end(),
                                          [&](double level) { return level <= median - depthDb; }));
}

Heard analyse(const std::vector<double>& samples, double hz, double sampleRate) {
    Heard out;
    if (samples.empty())
        return out;
    double energy = 0;
    for (double s : samples)
        energy += s * s;
    // The small term keeps the logarithm finite: all-zero samples give -120 dBFS, while no samples
    // at all keep the default of -100. Both count as silent.
    out.levelDb = 10 * std::log10(energy / static_cast<double>(samples.size()) + 1e-12);
    // Goertzel over 20 ms blocks: the energy in the bin of `hz` against the block's energy.
    const auto block = static_cast<std::size_t>(sampleRate / 50);
    double toneEnergy = 0, blockEnergy = 0;
    const double coefficient = 2 * std::cos(2 * std::numbers::pi * hz / sampleRate);
    // Only whole blocks count. At 16 kHz a block is 320 samples, so 700 samples give two blocks
    // and the last 60 are left out; fewer than 320 give a tone share of 0.
    for (std::size_t start = 0; start + block <= samples.size(); start += block) {
        double s1 = 0, s2 = 0, e = 0;
        for (std::size_t i = start; i < start + block; ++i) {
            const double s0 = samples[i] + coefficient * s1 - s2;
            s2 = s1;
            s1 = s0;
            e += samples[i] * samples[i];
        }
        // The factor 2 / block puts the bin on the scale of the block's energy. A full-scale 1000
        // Hz sine over 320 samples has a bin power of 160 squared, which becomes 160, the same as
        // its energy, so the share is 1.
        toneEnergy += (s1 * s1 + s2 * s2 - coefficient * s1 * s2) * 2 / static_cast<double>(block);
        blockEnergy += e;
    }
    // Silence would divide by zero, and rounding can lift a pure tone's ratio slightly above 1.
    out.toneShare = blockEnergy > 0 ? std::min(1.0, toneEnergy / blockEnergy) : 0;
    return out;
}

} // namespace zadi::media::test
