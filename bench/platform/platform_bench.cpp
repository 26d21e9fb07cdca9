// Preference writes reach the disk (sync, then a check that the file is whole) before they
// return; reads come from Qt's parsed copy. The token protector runs on an in-memory secret store
// so that only the cipher and encoding are measured.

#include "platform/memory_credential_store.h"
#include "platform/settings_preferences.h"
#include "platform/token_protector.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <QCoro/QCoroTask>

#include <benchmark/benchmark.h>

using namespace zadi::platform;

namespace {

// A call history of 200 entries, the largest value the program stores.
QString callHistory() {
    QString text = QStringLiteral("[");
    for (int i = 0; i < 200; ++i)
        text += QStringLiteral(R"({"number":"20%1","name":"Fulano de Tal","direction":"incoming",)"
                               R"("startedAt":1700000000000,"durationMs":12345},)")
                    .arg(i);
    text.back() = QLatin1Char(']');
    return text;
}

void PreferenceWriteCallHistory(benchmark::State& state) {
    QTemporaryDir dir;
    SettingsPreferences prefs(dir.filePath(QStringLiteral("prefs.ini")));
    for (int i = 0; i < 20; ++i)
        prefs.setString(QStringLiteral("key_%1").arg(i), QStringLiteral("value"));
    const QString history = callHistory();
    int n = 0;
    for (auto _ : state)
        prefs.setString(QStringLiteral("call_history"), history + QString::number(n++));
    state.SetBytesProcessed(state.iterations() * history.size());
}
BENCHMARK(PreferenceWriteCallHistory)->Unit(benchmark::kMillisecond);

void PreferenceReadCallHistory(benchmark::State& state) {
    QTemporaryDir dir;
    SettingsPreferences prefs(dir.filePath(QStringLiteral("prefs.ini")));
    prefs.setString(QStringLiteral("call_history"), callHistory());
    for (auto _ : state)
        benchmark::DoNotOptimize(prefs.getString(QStringLiteral("call_history")));
}
BENCHMARK(PreferenceReadCallHistory)->Unit(benchmark::kMicrosecond);

void TokenProtectAndUnprotect(benchmark::State& state) {
    MemoryCredentialStore store;
    TokenProtector protector(store);
    const QString token = QStringLiteral("dt_8f14e45fceea167a5a36dedd4bea2543");
    for (auto _ : state) {
        const QString stored = QCoro::waitFor(protector.protect(token));
        benchmark::DoNotOptimize(QCoro::waitFor(protector.unprotect(stored)));
    }
}
BENCHMARK(TokenProtectAndUnprotect)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
