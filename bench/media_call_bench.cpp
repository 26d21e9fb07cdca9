// Call media figures on loopback with the engine's own settings: offer to first decoded audio,
// mouth-to-ear delay, and CPU and memory of an active call with echo cancellation. Runs its own
// sound server with null devices; microphones and speakers are observed through their monitors,
// with sample timestamps on one clock.

#include "media/media_engine.h"
#include "media_call_bench_monitors.h"
#include "platform/clock.h"
#include "pulse_fixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sys/resource.h>
#include <thread>

namespace {

using namespace std::chrono_literals;
using namespace zadi::media;
using zadi::media::bench::TimedMonitors;
using zadi::media::test::TonePlayer;

zadi::platform::SystemClock clock_;

void pump(std::chrono::milliseconds duration) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < duration.count()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        std::this_thread::sleep_for(1ms);
    }
}

MediaEngine& engine() {
    static MediaEngine instance(
        [] {
            MediaEngineSettings s;
            s.localAddresses = {"127.0.0.1"};
            // The same knob as the call benchmarks: another capture fragment (5 to 20 ms).
            if (const char* ms = std::getenv("ZADI_BENCH_CAPTURE_FRAGMENT"))
                if (const auto fragment = captureFragmentOf(std::atof(ms)))
                    s.captureFragment = *fragment;
            return s;
        }(),
        clock_);
    return instance;
}

// Echo cancellation, noise suppression and gain control all on (the product's defaults) or off.
std::unique_ptr<MediaSession> session(const std::string& capture, const std::string& playout,
                                      bool processing = false) {
    AudioConstraints c;
    c.captureDevice = capture;
    c.playoutDevice = playout;
    c.echoCancellation = processing;
    c.noiseSuppression = processing;
    c.autoGainControl = processing;
    return engine().createSession(c);
}

bool connect(MediaSession& a, MediaSession& b) {
    const auto offer = QCoro::waitFor(a.createOffer());
    const auto answer = QCoro::waitFor(b.createAnswer(offer.sdp));
    return offer.ok() && answer.ok() && QCoro::waitFor(a.applyAnswer(answer.sdp)).ok();
}

double percentile(std::vector<double> values, double share) {
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(share * static_cast<double>(values.size() - 1))];
}

// Offer to first decoded audio: from createOffer() to the first sample of A's tone in B's
// speaker, timed on the clock of the speaker's recording. Many calls, because the slow ones are
// rare: a DTLS flight lost before the ICE pair is usable waits for the retransmission timer.
void BM_OfferToFirstDecodedAudio(benchmark::State& state) {
    std::vector<double> times;
    for (auto _ : state) {
        TimedMonitors atB({"spk_b"});
        auto a = session("tone:1000", "spk_a");
        auto b = session("tone:600", "spk_b");
        pump(200ms);
        atB.reset();
        const double offered = atB.now();
        if (!connect(*a, *b))
            state.SkipWithError("negotiation failed");
        double heard = -1;
        for (int waited = 0; heard < 0 && waited < 500; ++waited) {
            pump(10ms);
            heard = atB.onsets(0.05).front();
        }
        if (heard < 0)
            state.SkipWithError("no audio within 5 s");
        times.push_back(heard - offered);
        state.SetIterationTime(heard - offered);
    }
    if (times.empty())
        return;
    state.counters["median_ms"] = percentile(times, 0.5) * 1000;
    state.counters["p95_ms"] = percentile(times, 0.95) * 1000;
    state.counters["max_ms"] = percentile(times, 1) * 1000;
    state.counters["over_500_ms"] = static_cast<double>(
        std::count_if(times.begin(), times.end(), [](double t) { return t > 0.5; }));
}
BENCHMARK(BM_OfferToFirstDecodedAudio)
    ->UseManualTime()
    ->Iterations(40)
    ->Unit(benchmark::kMillisecond);

// Mouth to ear: a 1 kHz burst starts on A's microphone (a null sink whose monitor A captures);
// its onset is found in the samples of that microphone and of B's speaker, both recorded in one
// pipeline on one clock, and the difference is the delay. A second recording of the microphone
// in the same pipeline shows the method's own error. Each iteration is a new call (the delay
// settles per call) with several bursts; its time is the call's median. Without the sound
// server's echo canceller: with it on the microphone, the two microphone recordings disagree by
// up to 20 ms and the figure is not trustworthy.
void BM_MouthToEar(benchmark::State& state) {
    TimedMonitors monitors({"mic_a", "mic_a", "spk_b"});
    std::vector<double> delays, probeErrors;
    for (auto _ : state) {
        auto a = session("mic_a.monitor", "spk_a");
        auto b = session("mic_b.monitor", "spk_b");
        if (!connect(*a, *b)) {
            state.SkipWithError("negotiation failed");
            break;
        }
        pump(1500ms);
        std::vector<double> call;
        for (int burst = 0; burst < 4; ++burst) {
            pump(400ms);
            monitors.reset();
            {
                TonePlayer tone("mic_a", 1000);
                pump(300ms);
            }
            pump(500ms);
            const std::vector<double> onset = monitors.onsets(0.05);
            if (*std::min_element(onset.begin(), onset.end()) < 0)
                continue;
            call.push_back(onset[2] - onset[0]);
            probeErrors.push_back(std::fabs(onset[1] - onset[0]));
        }
        if (call.empty()) {
            state.SkipWithError("the burst was not heard at both ends");
            break;
        }
        delays.insert(delays.end(), call.begin(), call.end());
        state.SetIterationTime(percentile(call, 0.5));
    }
    if (delays.empty())
        return;
    state.counters["median_ms"] = percentile(delays, 0.5) * 1000;
    state.counters["min_ms"] = percentile(delays, 0) * 1000;
    state.counters["max_ms"] = percentile(delays, 1) * 1000;
    state.counters["probe_error_max_ms"] = percentile(probeErrors, 1) * 1000;
    state.SetLabel("burst onset, mic and speaker monitors on one clock");
}
BENCHMARK(BM_MouthToEar)->UseManualTime()->Iterations(4)->Unit(benchmark::kMillisecond);

// Playout continuity with the engine's buffers: A's steady tone at B's speaker for 20 s,
// counted in 5 ms blocks; a block without the tone is a dropout (an underrun or a late packet).
void BM_PlayoutDropouts(benchmark::State& state) {
    auto a = session("tone:1000", "spk_a");
    auto b = session("tone:600", "spk_b");
    if (!connect(*a, *b))
        state.SkipWithError("negotiation failed");
    TimedMonitors atB({"spk_b"});
    pump(2s);
    for (auto _ : state) {
        atB.reset();
        pump(20s);
        const auto [quiet, blocks] = atB.quietBlocks(0.05).front();
        state.counters["dropout_blocks"] = quiet;
        state.counters["blocks"] = blocks;
    }
}
BENCHMARK(BM_PlayoutDropouts)->Iterations(1)->Unit(benchmark::kSecond);

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double rssMegabytes() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

// Both ends of a call in this process, echo cancellation on both: figures per call.
void BM_ActiveCallWithEchoCancellation(benchmark::State& state) {
    TonePlayer intoA("mic_a", 1000), intoB("mic_b", 600);
    const double rssBefore = rssMegabytes();
    auto a = session("mic_a.monitor", "spk_a", true);
    auto b = session("mic_b.monitor", "spk_b", true);
    if (!connect(*a, *b))
        state.SkipWithError("negotiation failed");
    pump(2s);
    for (auto _ : state) {
        const double cpuBefore = cpuSeconds();
        pump(5s);
        state.counters["cpu_share_of_one_core_per_call"] = (cpuSeconds() - cpuBefore) / 5.0 / 2;
    }
    // Run alone (--benchmark_filter) for the growth that includes loading the codecs and
    // transports; after the other benchmarks freed memory is reused and the growth is smaller.
    state.counters["rss_mb_per_call"] = (rssMegabytes() - rssBefore) / 2;
    state.counters["rss_mb_process"] = rssMegabytes();
}
BENCHMARK(BM_ActiveCallWithEchoCancellation)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    zadi::media::test::PulseDaemon pulse({"mic_a", "mic_b", "spk_a", "spk_b"});
    MediaEngine::initialize();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
