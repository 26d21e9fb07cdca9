/*
 * Builds a telephony service whose clock, stores, lines and desktop hooks are test doubles, and
 * records what it does to the outside. SetUp() installs the log sink and the heartbeat settings,
 * which are shared by the whole process, and then calls make(); TearDown() undoes this in reverse.
 * make() copies the fixture's members into the service's dependencies, so a test that changes the
 * store, recorder, folder or remote configuration calls make() again. boot() writes a saved
 * profile and starts it, after which tests drive calls through the fake lines and time through the
 * manual clock. The stores and the recorded lists belong to the fixture, so they carry over when
 * the service is made again, as in a restart of the phone.
 */
#pragma once
// The telephony service on fake lines, in-memory stores and a manual clock, with every desktop
// hook and heartbeat recorded.

#include "app/services/central/gateway_service.h"
#include "app/services/central/presence_service.h"
#include "app/services/central/remote_config.h"
#include "app/services/telephony/sip_service.h"
#include "doubles/fake_line.h"
#include "doubles/manual_clock.h"
#include "doubles/memory_preferences.h"
#include "eventloop/wait.h"
#include "platform/debug_log.h"
#include "platform/memory_credential_store.h"
#include "printing/qt_printers.h"

#include <gtest/gtest.h>

namespace zadi::app::test {

using namespace std::chrono_literals;
using sip::CallState;
using sip::RegistrationState;

using zadi::test::wait;

// Names each case of a table after its `name` member.
struct CaseName {
    // Works for any case type whose `name` converts to a string. GoogleTest needs these names to
    // be unique within a suite and made of letters, digits or underscores, so case names hold no
    // spaces.
    template <typename Param>
    std::string operator()(const ::testing::TestParamInfo<Param>& info) const {
        return info.param.name;
    }
};

inline SipAccount account(const QString& id, const QString& user,
                          const QString& domain = "pbx.test") {
    SipAccount a;
    a.id = id;
    a.wsUrl = QStringLiteral("wss://") + domain + QStringLiteral(":8443");
    a.domain = domain;
    a.authUser = user;
    a.password = QStringLiteral("secret") + user;
    return a;
}

class SipServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        log = std::make_shared<platform::MemoryLogSink>();
        platform::DebugLog::setSink(log);
        PresenceService::Settings presence;
        presence.clock = &clock;
        // Keeps the heartbeat instead of sending it and answers with an empty reply. The beat is
        // taken by value, so the coroutine owns its copy.
        presence.send = [this](PresenceBeat beat) -> QCoro::Task<JsonReply> {
            beats.push_back(beat);
            co_return JsonReply{};
        };
        PresenceService::configure(presence);
        make();
    }
    void TearDown() override {
        // The service goes first, while the sink and the heartbeat settings are still in place for
        // whatever it does on its way out. Both refer to this fixture's objects and must not stay
        // installed for the next test.
        service.reset();
        PresenceService::configure({});
        platform::DebugLog::setSink(nullptr);
    }

    void make() {
        // The old service is destroyed before the new one is built, so two services do not share
        // the same stores and lines at once. The counters and lists of this fixture are not
        // cleared.
        service.reset();
        SipService::Dependencies deps;
        deps.clock = &clock;
        deps.preferences = &preferences;
        deps.credentials = store;
        deps.lines = lines.factory();
        deps.centralHost = QStringLiteral("central.test");
        deps.remoteConfig = remoteConfig;
        deps.recorder = recorder;
        deps.recordingsFolder = recordingsFolder;
        SipService::Desktop& desktop = deps.desktop;
        // The delay runs on the manual clock, so with a delay set the call waits until the test
        // advances time. `constraints` is read after the sleep, so a change made meanwhile is the
        // one returned.
        desktop.callConstraints = [this]() -> QCoro::Task<media::AudioConstraints> {
            co_await clock.sleep(constraintsDelay);
            co_return constraints;
        };
        // Records how many attempts were asked for and ignores the session getter; no device is
        // touched.
        desktop.applyToCall = [this](std::function<media::MediaSession*()>,
                                     int attempts) -> QCoro::Task<void> {
            deviceSelections.push_back(attempts);
            co_return;
        };
        // The ringing and notification hooks write to one list, so a test can check their order as
        // well as their presence.
        desktop.ringIncoming = [this] { desktopLog.push_back(QStringLiteral("ring")); };
        desktop.stopRinging = [this] { desktopLog.push_back(QStringLiteral("stop")); };
        desktop.announceIncoming = [this](QString user, QString name, QString number) {
            desktopLog.push_back(QStringLiteral("announce %1 %2 %3").arg(user, name, number));
        };
        desktop.withdrawIncoming = [this] { desktopLog.push_back(QStringLiteral("withdraw")); };
        desktop.announceMissed = [this](QString user, QString name, QString number) {
            desktopLog.push_back(QStringLiteral("missed %1 %2 %3").arg(user, name, number));
        };
        // Everything after the first colon, so "tel:203" gives "203"; a text without a colon gives
        // an empty number.
        desktop.numberFromUrl = [](const QString& url) { return url.section(u':', 1); };
        service = std::make_unique<SipService>(std::move(deps));
        // Every change a screen could see: the service's, and those of the call on the screen.
        const auto count = [this] { ++notifications; };
        for (auto signal :
             {&SipService::accountsChanged, &SipService::currentCallChanged,
              &SipService::settingsChanged, &SipService::consultChanged, &SipService::lampsChanged})
            QObject::connect(service.get(), signal, count);
        // The screen also follows the call's own signals, so these are connected whenever a
        // current call is announced. An announcement of the same call adds the connections again,
        // so compare `notifications` before and after a step instead of expecting an exact number.
        QObject::connect(service.get(), &SipService::currentCallChanged, [this, count] {
            if (Call* call = service->currentCall())
                for (auto signal :
                     {&Call::stateChanged, &Call::durationChanged, &Call::statusTextChanged,
                      &Call::holdChanged, &Call::muteChanged, &Call::qualityChanged})
                    QObject::connect(call, signal, count);
        });
        QObject::connect(service.get(), &SipService::notice,
                         [this](const QString& message) { notices << message; });
    }

    // Stores `accounts` as a saved profile would hold them, then boots: loads and connects.
    void boot(const QList<SipAccount>& accounts, const QString& activeId = {}) {
        // Passwords are written to `credentials`, so this suits tests that leave `store` pointing
        // there. An empty `activeId` leaves an active account saved earlier as it is.
        preferences.setString(QStringLiteral("sip_accounts"),
                              SipAccount::encodeStoredList(accounts));
        for (const SipAccount& a : accounts)
            credentials.secrets[QStringLiteral("sip:") + a.id] = a.password;
        if (!activeId.isEmpty())
            preferences.setString(QStringLiteral("active_account_id"), activeId);
        loadAndStart();
    }
    void loadAndStart() {
        std::optional<SipAccount> active;
        // The closure is a temporary that lasts until wait() returns, which the coroutine needs
        // because it reaches `active` through it. Without an active account, no line is started.
        wait([&]() -> QCoro::Task<void> { active = co_await service->loadSavedAccount(); }());
        if (active)
            wait(service->startAll());
    }
    // One registered account "201" (id "a1"), active.
    FakeLine& registeredLine(const QString& user = "201") {
        // The account keeps the id "a1" whatever the user. The reference returned belongs to the
        // fake lines, so do not use it after that line has been stopped or replaced.
        boot({account("a1", user)});
        FakeLine* line = lines.of(user);
        line->reportRegistration(RegistrationState::Registered);
        return *line;
    }
    // Creates the call but tells nobody: the service learns of it when a line reports it. The
    // display name comes before the number here, while outgoing() leaves the name empty.
    std::shared_ptr<FakeCall> incoming(const QString& id, const QString& name = "Maria",
                                       const QString& user = "203") {
        return std::make_shared<FakeCall>(id, sip::CallDirection::Incoming, name, user);
    }
    std::shared_ptr<FakeCall> outgoing(const QString& id, const QString& user = "202") {
        return std::make_shared<FakeCall>(id, sip::CallDirection::Outgoing, QString(), user);
    }

    platform::ManualClock clock;
    platform::MemoryPreferences preferences;
    platform::MemoryCredentialStore credentials;
    // The credential store the service is made with.
    platform::CredentialStore* store = &credentials;
    FakeLines lines;
    std::shared_ptr<platform::MemoryLogSink> log;
    std::vector<PresenceBeat> beats;
    media::AudioConstraints constraints;
    // How long reading the devices for a call takes, on the manual clock.
    platform::Duration constraintsDelay{0};
    // One entry for each time the service applied the devices to a call, holding the number of
    // attempts it asked for.
    std::vector<int> deviceSelections;
    // What make() gives the service to record calls with, and where.
    CallRecorderFactory recorder;
    QString recordingsFolder;
    QStringList desktopLog;
    int notifications = 0;
    // The short messages the service asked the window to show.
    QStringList notices;
    // Null unless a test supplies one; make() reads it, so it has to be set before that.
    RemoteConfig* remoteConfig = nullptr;
    // Declared after the clock, stores and lines it points to, so it is also destroyed before
    // them.
    std::unique_ptr<SipService> service;
};

} // namespace zadi::app::test
