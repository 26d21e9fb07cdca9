/*
 * Builds the running phone in one constructor. Parts owns the services; those that need wiring are
 * made in the constructor body, several are published as singletons, and the notices, device
 * changes, resume and termination signals are connected before the QML window loads. What depends
 * on the window follows: raising it, the MPRIS player, the phone keys, the delayed media engine
 * and link handling. Ending runs the other way: a quit request goes through AppLifetime, and the
 * destructor disposes of the SIP service while the objects it refers to still exist.
 */
#include "program.h"

#include "app/config/brand.h"
#include "app/deferred_start.h"
#include "app/launch.h"
#include "app/services/audio/audio_devices.h"
#include "app/services/audio/default_output_player.h"
#include "app/services/audio/desktop_call.h"
#include "app/services/audio/incoming_call_notice.h"
#include "app/services/audio/missed_call_notice.h"
#include "app/services/central/gateway_service.h"
#include "app/services/central/presence_service.h"
#include "app/services/central/provisioning.h"
#include "app/services/central/remote_config.h"
#include "app/services/contacts/contacts_service.h"
#include "app/services/desktop/app_lifetime.h"
#include "app/services/desktop/app_links.h"
#include "app/services/desktop/desktop_shell.h"
#include "app/services/desktop/fcm_service.h"
#include "app/services/desktop/mpris_player.h"
#include "app/services/desktop/phone_keys.h"
#include "app/services/setup/app_boot.h"
#include "app/services/telephony/call_controls_of.h"
#include "app/services/telephony/sip_service.h"
#include "app/services/telephony/user_agent_line.h"
#include "host/audio_channel.h"
#include "host/ringtone_path.h"
#include "media/call_recorder.h"
#include "media/media_engine.h"
#include "platform/app_clock.h"
#include "platform/autostart_entry.h"
#include "platform/debug_log.h"
#include "platform/device_info.h"
#include "platform/keychain_credential_store.h"
#include "platform/qt_window_manager.h"
#include "platform/resume_watcher.h"
#include "platform/settings_preferences.h"
#include "platform/termination_signals.h"
#include "platform/token_protector.h"

#include <QCoro/QCoroQml>
#include <QCoro/QCoroTask>
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>

#include <optional>

namespace zadi::app {

namespace {

using namespace std::chrono_literals;

// From the window's first frame to making the media engine: by then the saved accounts have
// registered on a server that answers.
constexpr auto kMediaEngineDelay = 2s;

// Start-up goes on without the remote configuration when its stored state cannot be prepared.
QCoro::Task<void> initRemoteConfig(RemoteConfig& config) {
    // The constructor does not wait for this task, so a failure is turned into a log line here
    // instead of travelling on to a caller that has already moved on.
    try {
        co_await config.init();
    } catch (const std::exception& error) {
        platform::debugLog(QStringLiteral("RemoteConfig init falhou: ") +
                           QString::fromUtf8(error.what()));
    }
}

// Registers the faces from the program's own Qt resources. It needs the application object and
// runs before the QML is loaded, so that the first frame can already use them.
void loadFonts() {
    for (const char* face :
         {"MaterialIcons-Regular", "Roboto-Regular", "Roboto-Medium", "Roboto-Bold"})
        QFontDatabase::addApplicationFont(
            QStringLiteral(":/fonts/%1.ttf").arg(QLatin1String(face)));
}

// The result holds plain pointers to both arguments, which must therefore outlive the RemoteConfig
// built from it; Parts ensures this by declaring them first.
RemoteConfig::Dependencies remoteConfigDependencies(platform::Preferences& preferences,
                                                    platform::TokenProtector& protector,
                                                    const QString& centralServerUrl) {
    RemoteConfig::Dependencies dependencies;
    dependencies.preferences = &preferences;
    dependencies.centralHost = Brand::centralHostOf(centralServerUrl);
    dependencies.tokenProtector = &protector;
    return dependencies;
}

// The media settings a user may change in the settings file: `capture_fragment_ms` trades a
// few milliseconds of delay for fewer wake-ups of the program and the sound server.
media::MediaEngineSettings mediaSettings(const platform::Preferences& preferences) {
    media::MediaEngineSettings settings;
    const QString key = QStringLiteral("capture_fragment_ms");
    // Without the key the engine's own defaults stand and nothing is logged.
    if (!preferences.contains(key))
        return settings;
    // When getDouble yields no number, 0 goes in, which is outside the 5 to 20 named in the log
    // message. A refused value leaves the default fragment in place, so a bad setting does not
    // stop the start.
    const auto fragment = media::captureFragmentOf(preferences.getDouble(key).value_or(0));
    if (fragment)
        settings.captureFragment = *fragment;
    else
        platform::debugLog(key + QStringLiteral(" ignored: it takes 5 to 20 (milliseconds)"));
    return settings;
}

// The central server of this run: `--central-server`, else `central_server_url` in the settings
// file, else the build's default (which may be none).
QString centralServerUrl(const std::optional<QString>& commandLine,
                         const platform::Preferences& preferences) {
    const QString key = QStringLiteral("central_server_url");
    // Filled by chooseCentralServerUrl with a configured text it passed over, and logged below so
    // that the user can find the mistake in the settings file.
    QString ignored;
    const QString url =
        Brand::chooseCentralServerUrl(commandLine, preferences.getString(key), &ignored);
    if (!ignored.isEmpty())
        platform::debugLog(key + QStringLiteral(" ignorado: não é o endereço de uma central: ") +
                           ignored);
    return url;
}

} // namespace

// The audio devices, the ringing window and the desktop notification, as the telephony
// service reaches them.
SipService::Desktop desktopOf(Program::Parts& p);

// Members are built in declaration order and destroyed in reverse, and several take references to
// earlier ones: centralServer reads preferences, tokenProtector uses credentials, audio uses
// audioChannel. Moving a member can hand a half-built object to another. The members held by
// unique_ptr start empty because the Program constructor must first gather their dependencies.
struct Program::Parts {
    explicit Parts(const Launch& launch)
        : preferences(launch.profile().settingsFile())
        , centralServer(centralServerUrl(launch.centralServer(), preferences))
        , credentials(launch.profile().credentialService()) {}

    platform::Clock& clock = platform::appClock();
    platform::QtWindowManager windowManager;
    platform::SettingsPreferences preferences;
    const QString centralServer;
    platform::KeychainCredentialStore credentials;
    platform::TokenProtector tokenProtector{credentials};
    platform::SystemDeviceInfo deviceInfo;
    host::AudioChannel audioChannel{clock};
    AudioDevices audio{audioChannel, preferences, clock, host::ringtonePath()};
    DefaultOutputPlayer fallbackRinger{clock};
    IncomingCallNotice notice;
    MissedCallNotice missedNotice;
    // Takes centralServer from this struct and not from Brand, whose address is set only after
    // Parts is complete.
    RemoteConfig remoteConfig{remoteConfigDependencies(preferences, tokenProtector, centralServer)};
    // Making the media engine loads GStreamer and the DTLS certificate that every call shares,
    // a few hundred milliseconds of processor that nothing needs before the first call: it is
    // made after the window is on screen and the lines have registered, or by a call that
    // comes sooner.
    std::optional<media::MediaEngine> media;
    // Must stay after media: the action fills that optional, and on destruction the pending start
    // goes before the storage it writes to.
    DeferredStart mediaStart{clock, [this] { media.emplace(mediaSettings(preferences), clock); }};
    // The way to the engine for a call. Dereferencing the optional relies on runNow having carried
    // out the start by the time it returns, whether now or earlier; reading media directly could
    // find it empty.
    media::MediaEngine& mediaEngine() {
        mediaStart.runNow();
        return *media;
    }
    // Declared after the media engine, so the service and what it owns are destroyed while the
    // engine still exists.
    std::unique_ptr<SipService> sip;
    ContactsService contacts{preferences};
    std::unique_ptr<AppBoot> boot;
    platform::ResumeWatcher resume;
    platform::AutostartEntry autostart{QCoreApplication::applicationFilePath()};
    std::unique_ptr<AppLifetime> lifetime;
    platform::TerminationSignals termination;
    std::unique_ptr<MprisPlayer> mpris;
    std::unique_ptr<PhoneKeys> phoneKeys;
    // Declared after the services, so the QML objects are destroyed first and their bindings do
    // not outlive the singletons they read. The event filter in phoneKeys likewise outlasts the
    // window it watches.
    QQmlApplicationEngine engine;
    bool started = false;
};

// The functions capture references to members of p, not copies, so the Parts object must outlive
// the service that keeps them. This holds because the service is itself a member of Parts.
SipService::Desktop desktopOf(Program::Parts& p) {
    SipService::Desktop desktop;
    // A coroutine: it waits for the constraints of the chosen devices and converts them to the
    // media library's type, so the telephony code needs no knowledge of AudioDevices.
    desktop.callConstraints = [&audio = p.audio]() -> QCoro::Task<media::AudioConstraints> {
        co_return media::AudioConstraints::fromValue(co_await audio.callConstraints());
    };
    desktop.applyToCall = [&audio = p.audio](std::function<media::MediaSession*()> media,
                                             int attempts) {
        return audio.applyToCall(std::move(media), attempts);
    };
    desktop.ringIncoming = [] { DesktopCall::onIncoming(); };
    desktop.stopRinging = [] { DesktopCall::stop(); };
    desktop.announceIncoming = [&notice = p.notice](QString user, QString name, QString number) {
        notice.announce(user, name, number);
    };
    desktop.withdrawIncoming = [&notice = p.notice] { notice.withdraw(); };
    desktop.announceMissed = [&notice = p.missedNotice](QString user, QString name,
                                                        QString number) {
        notice.announce(user, name, number);
    };
    desktop.applyRemoteAudio = [&audio = p.audio](QVariantMap settings) {
        return audio.applyRemote(std::move(settings));
    };
    desktop.numberFromUrl = DesktopShell::numberFromUrl;
    return desktop;
}

// The order matters throughout: settings and singletons come before the code that reads them, and
// the QML comes after both, since its bindings may reach the singletons as soon as it loads.
Program::Program(Launch& launch)
    : parts_(std::make_unique<Parts>(launch)) {
    Parts& p = *parts_;
    // Must come before the calls to Brand::centralHost() below, which feed the SIP service and
    // AppBoot.
    Brand::setCentralServerUrl(p.centralServer);
    loadFonts();
    DesktopCall::configure({&p.windowManager, &p.audio, &p.fallbackRinger});
    // waitFor runs a nested event loop until the task ends, so events can be delivered here
    // although the constructor has not returned.
    QCoro::waitFor(DesktopCall::initWindow());
    AudioDevices::setInstance(&p.audio);
    // Finished before the SIP service exists, so the service starts with the audio devices already
    // initialised.
    QCoro::waitFor(p.audio.init());
    // Started but not waited for; the empty callback means that nothing here depends on its end.
    QCoro::connect(FcmService::init(), qApp, [] {});

    GatewayService::Settings gateway;
    gateway.deviceInfo = &p.deviceInfo;
    GatewayService::configure(gateway);
    RemoteConfig::setInstance(&p.remoteConfig);
    // Not waited for: the id and settings are read at once, and the device token follows when
    // the credential store gives its key (a keyring may ask its user first).
    QCoro::connect(initRemoteConfig(p.remoteConfig), qApp, [] {});

    SipService::Dependencies dependencies;
    dependencies.clock = &p.clock;
    dependencies.preferences = &p.preferences;
    dependencies.credentials = &p.credentials;
    // The lines get a function that makes sessions, not the engine. Building the lines therefore
    // loads no media code, and the first session asked for brings the engine up through
    // mediaEngine().
    dependencies.lines = userAgentLines(
        p.clock, [&p](const media::AudioConstraints& c, const media::IceServers& servers) {
            return p.mediaEngine().createSession(c, servers);
        });
    dependencies.remoteConfig = &p.remoteConfig;
    dependencies.desktop = desktopOf(p);
    dependencies.centralHost = Brand::centralHost();
    dependencies.acceptInvalidCertificates = Brand::acceptInvalidWebSocketCertificates();
    dependencies.recorder = &media::CallRecorder::start;
    // The dependencies are moved in, so they must be complete by this point; changing the local
    // afterwards has no effect on the service.
    p.sip = std::make_unique<SipService>(std::move(dependencies));
    SipService::setInstance(p.sip.get());
    PresenceService::Settings presence;
    presence.audioReport = [&audio = p.audio] { return audio.reportJson(); };
    PresenceService::configure(presence);
    // A device change during a call reaches that call at once. Naming the service as the receiver
    // ends this connection, and those below, when the service is destroyed.
    QObject::connect(&p.audio, &AudioDevices::effectiveDevicesChanged, p.sip.get(),
                     &SipService::applyDevicesToCurrentCall);
    QObject::connect(&p.notice, &IncomingCallNotice::answerRequested, p.sip.get(),
                     [sip = p.sip.get()] { sip->answer(); });
    QObject::connect(&p.notice, &IncomingCallNotice::declineRequested, p.sip.get(),
                     &SipService::hangup);
    QObject::connect(&p.missedNotice, &MissedCallNotice::callBackRequested, p.sip.get(),
                     [sip = p.sip.get()](const QString& number) { sip->call(number); });
    QObject::connect(&p.resume, &platform::ResumeWatcher::resumed, p.sip.get(),
                     &SipService::resumed);
    // The status line the window shows goes to the debug log whenever it changes.
    QObject::connect(p.sip.get(), &SipService::accountsChanged, p.sip.get(),
                     [sip = p.sip.get(), shown = QString()]() mutable {
                         // accountsChanged can come without a new status text, so the last one
                         // logged is kept in the mutable capture. The statuses A, A, B give two
                         // log lines, and an empty first status gives none, since shown starts
                         // empty.
                         if (const QString status = sip->status(); status != shown) {
                             shown = status;
                             platform::debugLog(QStringLiteral("estado: ") + status);
                         }
                     });

    AppLifetime::Dependencies life;
    life.preferences = &p.preferences;
    life.clock = &p.clock;
    // AppLifetime gets functions instead of the services themselves. This one has the SIP service
    // shut its lines down when the program is to end.
    life.stopLines = [sip = p.sip.get()] { sip->shutDown(); };
    life.autostartEnabled = [&entry = p.autostart] { return entry.enabled(); };
    life.setAutostart = [&entry = p.autostart](bool on) { return entry.setEnabled(on); };
    life.closing = closingUserAgents;
    life.startHidden = launch.startHidden();
    p.lifetime = std::make_unique<AppLifetime>(std::move(life));
    AppLifetime::setInstance(p.lifetime.get());
    // The program ends only through AppLifetime::quit (the window, "Sair", a signal), so that
    // every line unregisters first.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    // exit(), not quit(): quitting asks the window to close, and closing only hides it.
    QObject::connect(
        p.lifetime.get(), &AppLifetime::finished, qApp, [] { QCoreApplication::exit(0); },
        Qt::QueuedConnection);
    // A termination request takes the same way out as the user's own: quit(), then finished, then
    // exit(0). Because finished is queued, exit runs from the event loop and not inside the code
    // that emitted it.
    QObject::connect(&p.termination, &platform::TerminationSignals::requested, p.lifetime.get(),
                     [lifetime = p.lifetime.get()] {
                         platform::debugLog(QStringLiteral("sinal de término recebido"));
                         lifetime->quit();
                     });

    AppLinks::setDefaultAppsOpener(DesktopShell::openDefaultAppsSettings);
    ContactsService::setInstance(&p.contacts);
    const QString& provisioning = launch.provisioningText();
    // An empty --provision text skips the parser and gives an empty list. The flag tells AppBoot
    // whether this run has a central server.
    p.boot = std::make_unique<AppBoot>(
        *p.sip, p.contacts, !Brand::centralHost().isEmpty(),
        provisioning.isEmpty() ? QList<SipAccount>() : parseProvisioning(provisioning).accounts);
    AppBoot::setInstance(p.boot.get());
    // Provisioning text that arrives later goes to the same AppBoot. The handler holds a plain
    // pointer, so it may be called only while this Program lives.
    launch.setProvisioningHandler(
        [boot = p.boot.get()](const QString& text) { boot->provision(text); });

    // The QCoro types and the import path must be in place before load(), which resolves the
    // imports of Main.qml.
    QCoro::Qml::registerTypes();
    p.engine.addImportPath(QStringLiteral("qrc:/"));
    p.engine.load(QUrl(QStringLiteral("qrc:/Zadi/Ui/Main.qml")));
    // The QML did not load. Returning here leaves started false, which is how the caller learns of
    // it; the services already made are cleaned up by the destructor.
    if (p.engine.rootObjects().isEmpty())
        return;
    // The root of Main.qml must be a window: the window manager, the launch, the key filter and
    // the frame hook below all work on it.
    auto* window = qobject_cast<QQuickWindow*>(p.engine.rootObjects().constFirst());
    p.windowManager.setWindow(window);
    launch.start(window, p.windowManager);
    // Shared by the MPRIS player and the phone keys, which each get a copy. An exception from the
    // window manager ends here as a log line, so the control that asked for the window carries on.
    const auto raise = [&wm = p.windowManager] {
        try {
            wm.show();
            wm.focus();
        } catch (const std::exception& error) {
            platform::debugLog(QStringLiteral("janela: trazer para a frente falhou: ") +
                               QString::fromUtf8(error.what()));
        }
    };
    p.mpris = std::make_unique<MprisPlayer>(callControlsOf(*p.sip, raise));
    // The player follows the current call: which one it is, and how it stands.
    QObject::connect(p.sip.get(), &SipService::currentCallChanged, p.mpris.get(),
                     [mpris = p.mpris.get(), sip = p.sip.get()] {
                         // Refreshed before the null check, so the player also shows that a call
                         // has ended. With a current call, its four signals refresh the player
                         // too, until the call or the player is destroyed.
                         mpris->refresh();
                         Call* call = sip->currentCall();
                         if (!call)
                             return;
                         for (auto signal : {&Call::stateChanged, &Call::connectedChanged,
                                             &Call::holdChanged, &Call::peerChanged})
                             QObject::connect(call, signal, mpris, &MprisPlayer::refresh);
                     });
    p.phoneKeys = std::make_unique<PhoneKeys>(callControlsOf(*p.sip, raise));
    window->installEventFilter(p.phoneKeys.get());
    // The delay counts from the frame, not from this line: a frame 300 ms from now puts the engine
    // at about 2.3 s. A call before then makes it at once through mediaEngine().
    afterNextFrame(window, [&p] { p.mediaStart.runAfter(kMediaEngineDelay); });
    DesktopShell::init(launch.arguments(),
                       [sip = p.sip.get()](QString link) { sip->dialUrl(link); });
    // Set last, so true means that the window exists and the desktop wiring is complete.
    p.started = true;
}

// Disposes of the service before parts_ is destroyed, while the audio, credentials and clock it
// points to are still whole.
Program::~Program() {
    if (parts_->sip)
        parts_->sip->dispose();
}

bool Program::started() const {
    return parts_->started;
}

} // namespace zadi::app
