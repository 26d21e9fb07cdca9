// How a call sounds through a link that loses packets: a 1 kHz tone from one side's microphone,
// recorded at the other side's speaker while nftables drops the sender's Opus packets. Figures
// per condition: the share of 5 ms windows that dip 10 dB or more under the median window (a
// gap the listener hears; a repaired or well concealed loss makes none), and the longest run of
// such windows. The call runs in a network namespace of the process (root).

#include "media/media_engine.h"
#include "platform/clock.h"
#include "private_network.h"
#include "pulse_fixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <optional>
#include <thread>

namespace {

using namespace std::chrono_literals;
using namespace zadi::media;
using zadi::media::test::PacketLoss;
using zadi::media::test::SinkProbe;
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
            return s;
        }(),
        clock_);
    return instance;
}

std::unique_ptr<MediaSession> session(const std::string& capture, const std::string& playout) {
    AudioConstraints c;
    c.captureDevice = capture;
    c.playoutDevice = playout;
    c.echoCancellation = false;
    c.noiseSuppression = false;
    c.autoGainControl = false;
    return engine().createSession(c);
}

bool connect(MediaSession& a, MediaSession& b) {
    const auto offer = QCoro::waitFor(a.createOffer());
    const auto answer = QCoro::waitFor(b.createAnswer(offer.sdp));
    return offer.ok() && answer.ok() && QCoro::waitFor(a.applyAnswer(answer.sdp)).ok();
}

// The 5 ms windows of `samples` (16 kHz) at least 10 dB under the median one: how many, and
// the longest run of them.
struct Dips {
    double share = 0;
    int longestMs = 0;
};

Dips dipsOf(const std::vector<double>& samples) {
    constexpr std::size_t window = 80;
    std::vector<double> levels;
    for (std::size_t start = 0; start + window <= samples.size(); start += window) {
        double energy = 0;
        for (std::size_t i = start; i < start + window; ++i)
            energy += samples[i] * samples[i];
        levels.push_back(10 * std::log10(energy / window + 1e-12));
    }
    if (levels.empty())
        return {};
    std::vector<double> sorted = levels;
    std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
    const double median = sorted[sorted.size() / 2];
    int dipped = 0, run = 0, longest = 0;
    for (const double level : levels) {
        run = level <= median - 10 ? run + 1 : 0;
        dipped += run > 0;
        longest = std::max(longest, run);
    }
    return {static_cast<double>(dipped) / static_cast<double>(levels.size()), longest * 5};
}

struct Condition {
    const char* name;
    std::optional<PacketLoss> (*loss)();
};

const Condition conditions[] = {
    {"clean", [] { return std::optional<PacketLoss>(); }},
    {"random 3 %", [] { return std::optional(PacketLoss::random(3)); }},
    {"random 10 %", [] { return std::optional(PacketLoss::random(10)); }},
    {"random 20 %", [] { return std::optional(PacketLoss::random(20)); }},
    {"bursts of 3 in 10 (30 %)", [] { return std::optional(PacketLoss::bursts(3, 10)); }},
};

void BM_LossyLink(benchmark::State& state) {
    const Condition& condition = conditions[state.range(0)];
    state.SetLabel(condition.name);
    for (auto _ : state) {
        TonePlayer intoA("mic_a", 1000);
        auto a = session("mic_a.monitor", "spk_a");
        auto b = session("mic_b.monitor", "spk_b");
        if (!a || !b || !connect(*a, *b)) {
            state.SkipWithError("the call did not start");
            return;
        }
        SinkProbe atB("spk_b");
        pump(1500ms);
        const auto loss = condition.loss();
        pump(4s); // the far end's reports reach the encoder's redundancy
        atB.reset();
        pump(6s);
        const Dips dips = dipsOf(atB.take());
        state.counters["dipped_share"] = dips.share;
        state.counters["longest_gap_ms"] = dips.longestMs;
        state.counters["dropped"] = loss ? static_cast<double>(loss->dropped()) : 0;
        a->close();
        b->close();
    }
}
BENCHMARK(BM_LossyLink)->DenseRange(0, 4)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv) {
    std::string problem;
    if (!zadi::media::test::enterPrivateNetwork(problem)) {
        std::cerr << "lossy_link_bench needs " << problem << "\n";
        return 1;
    }
    QCoreApplication app(argc, argv);
    zadi::media::test::PulseDaemon pulse({"mic_a", "mic_b", "spk_a", "spk_b"});
    MediaEngine::initialize();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
