// A receptionist's panel of 300 busy lamps: the telephony service handles one NOTIFY body for
// every lamp (presence and dialog documents as the PBX sends them) on a fake line. One iteration
// is the whole storm of 300 bodies; each storm turns every lamp to another state, so every body
// changes something. The service has one change notification for everything it shows; the
// "Panel" variant also reads every lamp on each notification, as a panel of 300 lamps bound to it
// does, and the "Window" variant has a QML object with a binding on every property of the
// service, as a window that shows all of them has (the history holds 200 calls).

#include "app/models/call_log.h"
#include "app/models/sip_account.h"
#include "app/services/central/presence_service.h"
#include "app/services/telephony/sip_service.h"
#include "doubles/fake_line.h"
#include "doubles/manual_clock.h"
#include "doubles/memory_preferences.h"
#include "platform/memory_credential_store.h"

#include <QCoreApplication>
#include <QMetaProperty>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QtQml/QQmlExtensionPlugin>

#include <QCoro/QCoroTask>

#include <benchmark/benchmark.h>

using namespace zadi;
using namespace zadi::app;

namespace {

constexpr int kLamps = 300;

QString extension(int i) {
    return QString::number(1000 + i);
}

QByteArray presence(const QString& ext, const char* basic, const char* note) {
    return QStringLiteral(
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<presence xmlns=\"urn:ietf:params:xml:ns:pidf\" "
               "xmlns:dm=\"urn:ietf:params:xml:ns:pidf:data-model\" entity=\"sip:%1@pbx.test\">"
               "<tuple id=\"0x7f2a\"><status><basic>%2</basic></status></tuple>"
               "<dm:person id=\"p1\"><note>%3</note></dm:person></presence>")
        .arg(ext, QLatin1String(basic), QLatin1String(note))
        .toUtf8();
}

QByteArray dialog(const QString& ext, const char* state, int peer) {
    return QStringLiteral("<?xml version=\"1.0\"?>\n"
                          "<dialog-info xmlns=\"urn:ietf:params:xml:ns:dialog-info\" version=\"3\" "
                          "state=\"full\" entity=\"sip:%1@pbx.test\"><dialog id=\"a8f3\" "
                          "call-id=\"4c1d9e\" direction=\"recipient\"><state>%2</state><remote>"
                          "<identity display=\"Ramal %3\">sip:%3@pbx.test</identity>"
                          "<target uri=\"sip:%3@pbx.test\"/></remote><local>"
                          "<identity>sip:%1@pbx.test</identity></local></dialog></dialog-info>")
        .arg(ext, QLatin1String(state), QString::number(peer))
        .toUtf8();
}

// Three storms that move every lamp: busy with a peer, ringing, idle again.
std::vector<std::vector<QByteArray>> storms() {
    std::vector<std::vector<QByteArray>> all(3);
    for (int i = 0; i < kLamps; ++i) {
        const QString ext = extension(i);
        all[0].push_back(i % 2 ? presence(ext, "open", "On the phone")
                               : dialog(ext, "confirmed", 2000 + i));
        all[1].push_back(i % 2 ? presence(ext, "open", "Ringing")
                               : dialog(ext, "terminated", 2000 + i));
        all[2].push_back(presence(ext, "open", "Available"));
    }
    return all;
}

class Panel {
public:
    Panel() {
        PresenceService::Settings presence;
        presence.clock = &clock_;
        presence.send = [](PresenceBeat) -> QCoro::Task<JsonReply> { co_return JsonReply{}; };
        PresenceService::configure(presence);

        SipAccount account;
        account.id = QStringLiteral("a1");
        account.wsUrl = QStringLiteral("wss://pbx.test:8443");
        account.domain = QStringLiteral("pbx.test");
        account.authUser = QStringLiteral("201");
        account.password = QStringLiteral("secret201");
        preferences_.setString(QStringLiteral("sip_accounts"),
                               SipAccount::encodeStoredList({account}));
        credentials_.secrets[QStringLiteral("sip:a1")] = account.password;
        // A full call history (its longest), which the window's history list shows.
        QList<CallLogEntry> history;
        for (int i = 0; i < 200; ++i) {
            CallLogEntry entry;
            entry.number = extension(i);
            entry.displayName = QStringLiteral("Ramal ") + entry.number;
            entry.time = clock_.now();
            entry.duration = std::chrono::seconds(i);
            entry.connected = i % 3 != 0;
            history.push_back(entry);
        }
        preferences_.setString(QStringLiteral("call_history"), CallLogEntry::encodeList(history));

        SipService::Dependencies deps;
        deps.clock = &clock_;
        deps.preferences = &preferences_;
        deps.credentials = &credentials_;
        deps.lines = lines_.factory();
        service_ = std::make_unique<SipService>(std::move(deps));
        QCoro::waitFor([this]() -> QCoro::Task<void> {
            if (co_await service_->loadSavedAccount())
                co_await service_->startAll();
        }());
        line_ = lines_.of(QStringLiteral("201"));
        line_->reportRegistration(sip::RegistrationState::Registered);
        QStringList exts;
        for (int i = 0; i < kLamps; ++i)
            exts.push_back(extension(i));
        QCoro::waitFor(service_->setBlfExts(exts));
        // The subscriptions go out in paced batches; let every one of them go.
        for (int i = 0; i < kLamps; ++i)
            clock_.advance(std::chrono::milliseconds(100));
    }
    ~Panel() {
        SipService::setInstance(nullptr);
        service_->dispose();
        service_.reset();
        PresenceService::configure({});
    }

    SipService& service() { return *service_; }
    test::FakeLine& line() { return *line_; }

private:
    platform::ManualClock clock_;
    platform::MemoryPreferences preferences_;
    platform::MemoryCredentialStore credentials_;
    test::FakeLines lines_;
    std::unique_ptr<SipService> service_;
    test::FakeLine* line_ = nullptr;
};

enum class Reader { none, panel, window };

// A QML object whose properties are bound to every property of the service.
std::unique_ptr<QObject> bindEveryProperty(QQmlEngine& engine) {
    QString text = QStringLiteral("import QtQuick\nimport Zadi.Services\nQtObject {\n");
    const QMetaObject& meta = SipService::staticMetaObject;
    for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i)
        text += QStringLiteral("    property var p%1: SipService.%2\n")
                    .arg(i)
                    .arg(QLatin1String(meta.property(i).name()));
    text += QStringLiteral("}\n");
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent component(&engine);
    component.setData(text.toUtf8(), QUrl());
    std::unique_ptr<QObject> object(component.create());
    if (!object)
        qFatal("%s", qPrintable(component.errorString()));
    return object;
}

void runStorms(benchmark::State& state, Reader reader) {
    Panel panel;
    const auto all = storms();
    int changes = 0;
    qint64 lampReads = 0;
    QObject::connect(&panel.service(), &SipService::lampsChanged, [&] {
        ++changes;
        if (reader != Reader::panel)
            return;
        for (const QString& ext : panel.service().blfExts()) {
            benchmark::DoNotOptimize(panel.service().blfState(ext));
            benchmark::DoNotOptimize(panel.service().blfPeer(ext));
            ++lampReads;
        }
    });
    QQmlEngine engine;
    std::unique_ptr<QObject> window;
    if (reader == Reader::window) {
        SipService::setInstance(&panel.service());
        window = bindEveryProperty(engine);
    }
    std::size_t round = 0;
    for (auto _ : state) {
        for (const QByteArray& body : all[round % all.size()])
            panel.line().reportNotify(body);
        ++round;
    }
    state.counters["bodies/s"] =
        benchmark::Counter(double(state.iterations()) * kLamps, benchmark::Counter::kIsRate);
    state.counters["changes/storm"] = double(changes) / double(state.iterations());
    state.counters["lamp reads/storm"] = double(lampReads) / double(state.iterations());
}

void BM_StormOf300Notifies(benchmark::State& state) {
    runStorms(state, Reader::none);
}
BENCHMARK(BM_StormOf300Notifies)->Unit(benchmark::kMillisecond);

void BM_StormOf300NotifiesWithPanel(benchmark::State& state) {
    runStorms(state, Reader::panel);
}
BENCHMARK(BM_StormOf300NotifiesWithPanel)->Unit(benchmark::kMillisecond);

void BM_StormOf300NotifiesWithWindow(benchmark::State& state) {
    runStorms(state, Reader::window);
}
BENCHMARK(BM_StormOf300NotifiesWithWindow)->Unit(benchmark::kMillisecond);

} // namespace

Q_IMPORT_QML_PLUGIN(Zadi_ServicesPlugin)

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
