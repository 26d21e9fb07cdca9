// Call media figures on loopback with the engine's own settings: offer to first decoded audio,
// mouth-to-ear delay, and CPU and memory of an active call with echo cancellation. Runs its own
// sound server with null devices; speakers are observed through their monitors.

#include "media/media_engine.h"
#include "platform/clock.h"
#include "pulse_fixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <fstream>
#include <sys/resource.h>
#include <thread>

namespace {

using namespace std::chrono_literals;
using namespace zadi::media;
using zadi::media::testing::SinkProbe;
using zadi::media::testing::TonePlayer;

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
            return s;
        }(),
        clock_);
    return instance;
}

std::unique_ptr<MediaSession> session(const std::string& capture, const std::string& playout,
                                      bool echoCancellation = false) {
    AudioConstraints c;
    c.captureDevice = capture;
    c.playoutDevice = playout;
    c.echoCancellation = echoCancellation;
    return engine().createSession(c);
}

bool connect(MediaSession& a, MediaSession& b) {
    const auto offer = QCoro::waitFor(a.createOffer());
    const auto answer = QCoro::waitFor(b.createAnswer(offer.sdp));
    return offer.ok() && answer.ok() && QCoro::waitFor(a.applyAnswer(answer.sdp)).ok();
}

// Polls `probe` in 20 ms steps until it hears `hz`; the elapsed seconds, or -1.
double secondsUntilHeard(SinkProbe& probe, double hz, QElapsedTimer& since) {
    probe.reset();
    while (since.elapsed() < 5000) {
        pump(20ms);
        if (probe.heard(hz).tone(0.3))
            return static_cast<double>(since.nsecsElapsed()) / 1e9;
    }
    return -1;
}

void BM_OfferToFirstDecodedAudio(benchmark::State& state) {
    for (auto _ : state) {
        SinkProbe atB("spk_b");
        QElapsedTimer timer;
        timer.start();
        auto a = session("tone:1000", "spk_a");
        auto b = session("tone:600", "spk_b");
        if (!connect(*a, *b))
            state.SkipWithError("negotiation failed");
        state.SetIterationTime(secondsUntilHeard(atB, 1000, timer));
    }
}
BENCHMARK(BM_OfferToFirstDecodedAudio)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

// From the tone's arrival at A's microphone to its arrival at B's speaker device.
void BM_MouthToEar(benchmark::State& state) {
    auto a = session("mic_a.monitor", "spk_a");
    auto b = session("tone:600", "spk_b");
    if (!connect(*a, *b))
        state.SkipWithError("negotiation failed");
    pump(1500ms);
    for (auto _ : state) {
        SinkProbe atMic("mic_a"), atEar("spk_b");
        pump(300ms);
        atMic.reset();
        atEar.reset();
        QElapsedTimer timer;
        timer.start();
        double mouth = -1, ear = -1;
        {
            TonePlayer talk("mic_a", 1000);
            while ((mouth < 0 || ear < 0) && timer.elapsed() < 5000) {
                pump(25ms);
                const double now = static_cast<double>(timer.nsecsElapsed()) / 1e9;
                if (mouth < 0 && atMic.heard(1000).tone(0.3))
                    mouth = now;
                if (ear < 0 && atEar.heard(1000).tone(0.3))
                    ear = now;
            }
        }
        state.SetIterationTime(mouth >= 0 && ear >= 0 ? ear - mouth : 5.0);
        pump(500ms);
    }
}
BENCHMARK(BM_MouthToEar)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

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
    state.counters["rss_mb_per_call"] = (rssMegabytes() - rssBefore) / 2;
}
BENCHMARK(BM_ActiveCallWithEchoCancellation)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    zadi::media::testing::PulseDaemon pulse({"mic_a", "mic_b", "spk_a", "spk_b"});
    MediaEngine::initialize();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
