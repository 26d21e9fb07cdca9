// A phone that does nothing but end calls, each ending written to the history in the INI file
// given as its argument, until it is killed. The history test kills it at random moments.

#include "app/services/telephony/sip_service.h"
#include "doubles/fake_line.h"
#include "doubles/manual_clock.h"
#include "platform/debug_log.h"
#include "platform/memory_credential_store.h"
#include "platform/settings_preferences.h"

#include <QCoreApplication>

using namespace zadi;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    // Thousands of calls a second: their log lines would only fill pipes and disks.
    struct Silent final : platform::LogSink {
        void write(const QString&) override {}
    };
    platform::DebugLog::setSink(std::make_shared<Silent>());
    platform::ManualClock clock;
    platform::SettingsPreferences preferences{QString::fromLocal8Bit(argv[1])};
    platform::MemoryCredentialStore credentials;
    app::test::FakeLines lines;
    app::SipService::Dependencies deps;
    deps.clock = &clock;
    deps.preferences = &preferences;
    deps.credentials = &credentials;
    deps.lines = lines.factory();
    app::SipService service(std::move(deps));
    app::SipAccount account;
    account.id = QStringLiteral("a1");
    account.authUser = QStringLiteral("201");
    account.domain = QStringLiteral("pbx.test");
    account.wsUrl = QStringLiteral("wss://pbx.test:8443");
    service.addAccount(account);
    app::test::FakeLine& line = *lines.of(QStringLiteral("201"));
    fputs("writing\n", stdout);
    fflush(stdout);
    for (unsigned n = 0;; ++n) {
        const auto call = std::make_shared<app::test::FakeCall>(
            QString::number(n), sip::CallDirection::Outgoing, QStringLiteral("Maria"),
            QString::number(1000 + n % 9000));
        line.reportCall(call, sip::CallState::CallInitiation, sip::Originator::Local);
        line.reportCall(call, sip::CallState::Failed, sip::Originator::Remote,
                        QStringLiteral("486 Busy Here"));
    }
}
