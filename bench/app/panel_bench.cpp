// The busy-lamp panel with 300 lamps in a software-rendered window, on the test stage's services
// (fake line, manual clock): the first frame of a panel opened on 300 lamps, the frames of its
// once-a-second refresh while 100 of them are in calls, the frames while the grid scrolls, and
// the processor time of one refresh ("cpu_pct" is that time per second, in % of one core). Each
// figure is the time to the window's next frame; "max_ms" is the slowest one.

#include "app/services/telephony/sip_service.h"
#include "screen_window.h"
#include "stage/screen_stage.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QtQml/QQmlExtensionPlugin>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>

Q_IMPORT_QML_PLUGIN(Zadi_UiPlugin)
Q_IMPORT_QML_PLUGIN(Zadi_ServicesPlugin)

namespace {

using zadi::test::ScreenStage;

constexpr int kLamps = 300;

struct Bench {
    ScreenStage* stage = nullptr;
    QQmlEngine* engine = nullptr;
    QQuickWindow* window = nullptr;
    std::unique_ptr<QObject> root;
};
Bench g;

double processCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

double toNextFrame(const std::function<void()>& change) {
    return zadi::bench::toNextFrame(g.window, change);
}

// 300 monitored extensions: every third one in a call with a peer, the others ringing, free,
// offline or not reported yet.
void watch300() {
    QStringList exts;
    for (int i = 0; i < kLamps; ++i)
        exts.push_back(QString::number(2000 + i));
    QCoro::waitFor(zadi::app::SipService::instance()->setBlfExts(exts));
    static const char* const kOthers[] = {"ringing", "idle", "offline", "unknown"};
    for (int i = 0; i < kLamps; ++i) {
        if (i % 3 == 0)
            g.stage->lamp(exts[i], QStringLiteral("busy"), QStringLiteral("Cliente %1").arg(i));
        else if (const char* other = kOthers[i % 4]; QLatin1String(other) != "unknown")
            g.stage->lamp(exts[i], QLatin1String(other));
    }
}

std::unique_ptr<QObject> openWindow() {
    QQmlComponent component(g.engine);
    component.setData(R"(import QtQuick
import QtQuick.Controls
import Zadi.Ui
ApplicationWindow {
  width: 960; height: 760; visible: true
  BlfScreen { anchors.fill: parent }
})",
                      QUrl(QStringLiteral("qrc:/panel_bench.qml")));
    std::unique_ptr<QObject> root(component.create());
    if (!root)
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
    return root;
}

// From creating the panel's window to its first frame.
void BM_PanelFirstFrame(benchmark::State& state) {
    double slowest = 0;
    for (auto _ : state) {
        state.PauseTiming();
        g.root.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        g.root = openWindow();
        g.window = qobject_cast<QQuickWindow*>(g.root.get());
        QEventLoop frame;
        QObject::connect(g.window, &QQuickWindow::frameSwapped, &frame, &QEventLoop::quit);
        QTimer::singleShot(5000, &frame, &QEventLoop::quit);
        frame.exec();
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        slowest = std::max(slowest, ms);
        state.SetIterationTime(ms / 1000.0);
    }
    state.counters["max_ms"] = slowest;
}
BENCHMARK(BM_PanelFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// One second passes: the running times of the calls advance.
void BM_PanelSecond(benchmark::State& state) {
    double slowest = 0;
    double cpu = 0;
    for (auto _ : state) {
        const double cpuBefore = processCpuMs();
        const double ms = toNextFrame([] { g.stage->advance(1000); });
        cpu += processCpuMs() - cpuBefore;
        slowest = std::max(slowest, ms);
        state.SetIterationTime(ms / 1000.0);
    }
    state.counters["max_ms"] = slowest;
    // Processor time of one refresh per second of wall time, in % of one core.
    state.counters["cpu_pct"] = cpu / double(state.iterations()) / 1000.0 * 100.0;
}
BENCHMARK(BM_PanelSecond)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(60);

// The grid scrolls down and up by 40 points a frame while a second passes every 25 frames.
void BM_PanelScroll(benchmark::State& state) {
    auto* grid = g.root->findChild<QQuickItem*>(QStringLiteral("lampGrid"));
    const double end = grid->property("contentHeight").toDouble() - grid->height();
    double y = 0;
    double step = 40;
    int frames = 0;
    double slowest = 0;
    for (auto _ : state) {
        y += step;
        if (y > end || y < 0) {
            step = -step;
            y += 2 * step;
        }
        const double ms = toNextFrame([&] {
            grid->setProperty("contentY", y);
            if (++frames % 25 == 0)
                g.stage->advance(1000);
        });
        slowest = std::max(slowest, ms);
        state.SetIterationTime(ms / 1000.0);
    }
    state.counters["max_ms"] = slowest;
}
BENCHMARK(BM_PanelScroll)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(300);

// One lamp changes state (a NOTIFY), while the others keep theirs.
void BM_PanelOneLampChanges(benchmark::State& state) {
    double slowest = 0;
    bool busy = false;
    for (auto _ : state) {
        busy = !busy;
        const double ms = toNextFrame([&] {
            g.stage->lamp(QStringLiteral("2001"),
                          busy ? QStringLiteral("busy") : QStringLiteral("idle"),
                          QStringLiteral("Maria"));
        });
        slowest = std::max(slowest, ms);
        state.SetIterationTime(ms / 1000.0);
    }
    state.counters["max_ms"] = slowest;
}
BENCHMARK(BM_PanelOneLampChanges)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(60);

} // namespace

int main(int argc, char** argv) {
    zadi::bench::useSoftwareWindow();
    QGuiApplication app(argc, argv);
    zadi::bench::loadLook();
    ScreenStage stage;
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    g.stage = &stage;
    g.engine = &engine;
    stage.signIn(QStringLiteral("201"), QStringLiteral("Ana Souza"));
    watch300();
    g.root = openWindow();
    g.window = qobject_cast<QQuickWindow*>(g.root.get());
    if (!g.window)
        return 1;
    toNextFrame([] {});
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g.root.reset();
    return 0;
}
