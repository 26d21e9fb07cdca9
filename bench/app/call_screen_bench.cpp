// The call screen in a software-rendered window, on the test stage's services (fake line, manual
// clock): how long from a call's first event to the call screen drawn in place of the tabs, and
// how long the frames take while the screen refreshes its duration and quality every second.
// Each figure is the time to the window's next frame; the "max_ms" counter is the slowest one.

#include "screen_window.h"
#include "stage/screen_stage.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QtQml/QQmlExtensionPlugin>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

Q_IMPORT_QML_PLUGIN(Zadi_UiPlugin)
Q_IMPORT_QML_PLUGIN(Zadi_ServicesPlugin)

namespace {

using zadi::test::ScreenStage;

struct Window {
    ScreenStage* stage = nullptr;
    QQuickWindow* window = nullptr;
};
Window g;

double toNextFrame(const std::function<void()>& change) {
    return zadi::bench::toNextFrame(g.window, change);
}

void startCall() {
    g.stage->outgoing(QStringLiteral("Bruno Lima"), QStringLiteral("202"));
}
void endCall() {
    g.stage->callEvent(QStringLiteral("ended"));
}

void BM_CallScreenShown(benchmark::State& state) {
    double slowest = 0;
    for (auto _ : state) {
        const double ms = toNextFrame(startCall);
        slowest = std::max(slowest, ms);
        state.SetIterationTime(ms / 1000.0);
        state.PauseTiming();
        toNextFrame(endCall);
        state.ResumeTiming();
    }
    state.counters["max_ms"] = slowest;
}
BENCHMARK(BM_CallScreenShown)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

void BM_CallScreenSecond(benchmark::State& state) {
    startCall();
    g.stage->callStats(40, 4, 0, 1000);
    g.stage->callEvent(QStringLiteral("confirmed"));
    toNextFrame([] {});
    double slowest = 0;
    for (auto _ : state) {
        const double ms = toNextFrame([] { g.stage->advance(1000); });
        slowest = std::max(slowest, ms);
        state.SetIterationTime(ms / 1000.0);
    }
    state.counters["max_ms"] = slowest;
    toNextFrame(endCall);
}
BENCHMARK(BM_CallScreenSecond)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(60);

} // namespace

int main(int argc, char** argv) {
    zadi::bench::useSoftwareWindow();
    QGuiApplication app(argc, argv);
    zadi::bench::loadLook();
    ScreenStage stage;
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    stage.signIn(QStringLiteral("201"), QStringLiteral("Ana Souza"));
    QQmlComponent component(&engine);
    component.setData(R"(import QtQuick
import QtQuick.Controls
import Zadi.Ui
import Zadi.Services
ApplicationWindow {
  width: 420; height: 760; visible: true
  MainShell { anchors.fill: parent; callActive: SipService.hasCurrentCall }
})",
                      QUrl(QStringLiteral("qrc:/call_screen_bench.qml")));
    std::unique_ptr<QObject> root(component.create());
    g = {&stage, qobject_cast<QQuickWindow*>(root.get())};
    if (!g.window) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return 1;
    }
    toNextFrame([] {});
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
