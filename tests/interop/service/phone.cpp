#include "phone.h"

#include "app/services/central/presence_service.h"
#include "app/services/telephony/user_agent_line.h"
#include "media/call_recorder.h"
#include "platform/app_clock.h"
#include "platform/debug_log.h"
#include "rig.h"

#include <QDir>

namespace zadi::interop {

Phone::Phone(Options options)
    : options_(std::move(options)) {
    // In the case's folder, which run_case.sh keeps when the case fails.
    static int phones = 0;
    // The counter lives as long as the process: the first phone gets phone-1 and the next phone-2,
    // so they share neither settings nor log.
    home_ = Rig::dir() + QStringLiteral("/phone-") + QString::number(++phones);
    QDir().mkpath(home_);
    preferences_ =
        std::make_unique<platform::SettingsPreferences>(home_ + QStringLiteral("/Zadi.ini"));
    log_ = home_ + QStringLiteral("/zadi.log");
    platform::DebugLog::setSink(std::make_shared<platform::StandardLogSink>(log_));
    media::MediaEngineSettings engine;
    engine.recordPath = options_.recordPath;
    media_ = std::make_unique<media::MediaEngine>(engine, platform::appClock());

    // With no central host both pointers stay null, and the service and presence are given null
    // for the remote configuration.
    if (!options_.centralHost.isEmpty()) {
        tokenProtector_ = std::make_unique<platform::TokenProtector>(credentials_);
        remoteConfig_ = std::make_unique<app::RemoteConfig>(app::RemoteConfig::Dependencies{
            preferences_.get(), options_.centralHost, tokenProtector_.get(), nullptr});
        run(remoteConfig_->init());
    }
    app::PresenceService::Settings presence;
    presence.clock = &clock_;
    presence.remoteConfig = remoteConfig_.get();
    app::PresenceService::configure(presence);

    app::SipService::Dependencies deps;
    deps.clock = &clock_;
    deps.preferences = preferences_.get();
    deps.credentials = &credentials_;
    deps.lines =
        app::userAgentLines(platform::appClock(), [this](const media::AudioConstraints& c,
                                                         const media::IceServers& servers) {
            return media_->createSession(c, servers);
        });
    deps.acceptInvalidCertificates = true;
    deps.remoteConfig = remoteConfig_.get();
    deps.centralHost = options_.centralHost;
    deps.recorder = &media::CallRecorder::start;
    deps.recordingsFolder = Rig::dir() + QStringLiteral("/recordings");
    deps.desktop.callConstraints = [this]() -> QCoro::Task<media::AudioConstraints> {
        media::AudioConstraints constraints;
        constraints.captureDevice = options_.capture;
        co_return constraints;
    };
    // Keeps what follows the first colon: "tel:203" gives "203". A text without a colon gives an
    // empty number.
    deps.desktop.numberFromUrl = [](const QString& url) { return url.section(u':', 1); };
    deps.desktop.ringIncoming = [this] { ++rings; };
    deps.desktop.stopRinging = [this] { ++ringStops; };
    service_ = std::make_unique<app::SipService>(std::move(deps));
    service_->attachRemoteConfig();
    // The current call's stages, and how each call ended.
    const auto record = [this] {
        // Repeats in a row are dropped, so callStates lists changes and not signals.
        const QString state = sip::toString(service_->callState());
        if (callStates.isEmpty() || callStates.last() != state)
            callStates << state;
    };
    QObject::connect(service_.get(), &app::SipService::currentCallChanged, [this, record] {
        // Each new current call is subscribed to as it appears. When there is none left, the state
        // is recorded directly, as no call remains to signal it.
        if (app::Call* call = service_->currentCall())
            QObject::connect(call, &app::Call::stateChanged, record);
        else
            record();
    });
}

Phone::~Phone() {
    // The order matters: dispose() starts the shutdown, the short spin lets its events be handled,
    // and only then is the service destroyed. The presence settings are cleared last because they
    // point to members of this phone.
    service_->dispose();
    spinFor(std::chrono::milliseconds(300));
    service_.reset();
    app::PresenceService::configure({});
    platform::DebugLog::setSink(nullptr);
}

Phone::Options Phone::recording(const QString& file, int hz) {
    Options options;
    options.capture = "tone:" + std::to_string(hz);
    options.recordPath = (Rig::dir() + u'/' + file).toStdString();
    return options;
}

app::SipAccount Phone::account(const QString& extension, const QString& password) {
    app::SipAccount a;
    a.id = QStringLiteral("acct-") + extension;
    a.wsUrl = Rig::wssUrl();
    a.domain = QStringLiteral("pbx.test");
    a.authUser = extension;
    // An empty password means the rig's own for that extension; a test can pass another one
    // instead.
    a.password = password.isEmpty() ? Rig::password(extension) : password;
    return a;
}

void Phone::boot(const QList<app::SipAccount>& accounts) {
    for (const app::SipAccount& a : accounts)
        credentials_.secrets[QStringLiteral("sip:") + a.id] = a.password;
    preferences_->setString(QStringLiteral("sip_accounts"),
                            app::SipAccount::encodeStoredList(accounts));
    run([](app::SipService& service) -> QCoro::Task<void> {
        if (co_await service.loadSavedAccount())
            co_await service.startAll();
    }(*service_));
}

bool Phone::waitStatus(const QString& status, std::chrono::milliseconds limit) {
    return spinUntil([&] { return service_->status() == status; }, limit);
}

// Looks at the state of the moment, so a state already left is not found here even if callStates
// holds it.
bool Phone::waitCallState(const QString& state, std::chrono::milliseconds limit) {
    return spinUntil([&] { return sip::toString(service_->callState()) == state; }, limit);
}

void Phone::run(QCoro::Task<void> operation) {
    bool done = false;
    // The task and the flag are parameters and not captures: the lambda object is gone after this
    // statement, while parameters live on in the suspended coroutine.
    [](QCoro::Task<void> task, bool& finished) -> QCoro::Task<void> {
        co_await std::move(task);
        finished = true;
    }(std::move(operation), done);
    // Gives up after 10 s without reporting it, so callers check the outcome themselves.
    spinUntil([&] { return done; }, std::chrono::seconds(10));
}

bool Phone::waitRegistered(const QString& id, std::chrono::milliseconds limit) {
    return spinUntil(
        [&] { return service_->registrationOf(id) == sip::RegistrationState::Registered; }, limit);
}

} // namespace zadi::interop
