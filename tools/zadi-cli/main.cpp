// zadi-cli: a command-line front end on the SIP library that prints one JSON object per line.
//   register   stays registered and prints transport and registration events until interrupted,
//              then unregisters and exits.
//   subscribe  registers, subscribes to an extension's presence or dialog state and prints each
//              NOTIFY body.
//   devices    prints the audio host's device lists and default devices.
//   call       registers, places a call with real audio and runs the asked-for actions on it.
//   answer     registers and answers (or rejects) the calls that arrive.

#include "call_driver.h"
#include "cli_options.h"
#include "devices_command.h"
#include "json_lines.h"
#include "media/media_engine.h"
#include "platform/clock.h"
#include "sip/ua/user_agent.h"

#include <QCoreApplication>
#include <QProcessEnvironment>
#include <QSocketNotifier>

#include <nlohmann/json.hpp>

#include <csignal>
#include <cstdio>
#include <iostream>
#include <unistd.h>

using zadi::cli::CliError;
using zadi::cli::CliOptions;
using namespace zadi::sip;

namespace {

// Carries SIGINT and SIGTERM out of signal context into the event loop: onSignal writes to end 1
// and the socket notifier in main reads end 0. It has file scope because a signal handler is given
// no context pointer. Both ends are -1 until pipe() fills them in.
int signalPipe[2] = {-1, -1};

// Runs in signal context, where write() is allowed but Qt calls and memory allocation are not, so
// the real work waits for the notifier. The value of the byte does not matter, its arrival does.
void onSignal(int) {
    const char byte = 1;
    [[maybe_unused]] auto written = ::write(signalPipe[1], &byte, 1);
}

std::string text(const QString& value) {
    return value.toStdString();
}

} // namespace

// Exit status 2 means a refused command line or a failed start, 1 that the signal pipe could not
// be made; after the event loop it is the call driver's verdict, or 0. The driver keeps references
// to `ua` and `clock`, so it is declared after them and destroyed before them.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments();
    arguments.removeFirst();
    // Matches the whole argument list, so `devices` followed by anything else goes to the ordinary
    // parser. It needs no account, hence the early return before the password is looked up.
    if (arguments == QStringList{QStringLiteral("devices")})
        return zadi::cli::runDevicesCommand();
    const auto environment = QProcessEnvironment::systemEnvironment();
    const QString envPassword = environment.contains(QStringLiteral("ZADI_PASSWORD"))
                                    ? environment.value(QStringLiteral("ZADI_PASSWORD"))
                                    : QString();
    auto parsed = zadi::cli::parseCliOptions(arguments, envPassword);
    // The error goes to standard output as a JSON line, the usage text to standard error, so that
    // a program reading the output meets JSON alone.
    if (auto* error = std::get_if<CliError>(&parsed)) {
        zadi::cli::printLine({{"event", "error"}, {"message", text(error->message)}});
        std::fprintf(stderr, "%s\n", qPrintable(zadi::cli::cliUsage()));
        return 2;
    }
    const CliOptions options = std::get<CliOptions>(parsed);

    // The pipe comes before the handlers: a signal between the two steps would otherwise write to
    // descriptor -1 and be lost.
    if (::pipe(signalPipe) != 0)
        return 1;
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);

    zadi::platform::SystemClock clock;
    UserAgent ua(clock);
    UserAgentSettings settings;
    settings.wsUrl = QUrl(options.wsUrl);
    settings.httpUserAgent = "Quorvix Zadi/0.1";
    settings.acceptInvalidCertificates = options.insecureTls;
    settings.pinnedCertificateSha256 = options.pinnedCertificate;
    settings.sipUri = QStringLiteral("sip:") + options.user + QLatin1Char('@') + options.domain;
    settings.authUser = options.user;
    settings.password = options.password;
    settings.displayName = options.displayName.isEmpty() ? options.user : options.displayName;
    settings.userAgent = QStringLiteral("Quorvix Zadi Qt 0.1");
    settings.subscribeExpires = options.expires;

    bool quitting = false;
    int exitStatus = 0;
    // Both an interrupt and the call driver can end the program; `quitting` makes the second
    // request do nothing. Unregistering comes before stop() because it needs the transport. The
    // flag also tells the transport handler that the next Disconnected is the end.
    auto finish = [&] {
        if (quitting)
            return;
        quitting = true;
        ua.unregister();
        ua.stop();
    };

    const bool calls = options.command == CliOptions::Command::Call ||
                       options.command == CliOptions::Command::Answer;
    // The media engine (GStreamer, its plugins, the DTLS certificate) is made once the first
    // REGISTER is on its way, which needs none of it; its DTLS certificate is then made while
    // the server answers.
    std::unique_ptr<zadi::media::MediaEngine> engine;
    zadi::platform::TimerHandle mediaWarmUp;
    // Makes the engine once, whoever asks first: the warm-up timer or the media factory. A call
    // that comes before the timer has fired therefore still finds an engine.
    auto startMedia = [&] {
        if (engine)
            return;
        zadi::media::MediaEngineSettings media;
        if (!options.call.stun.isEmpty()) {
            // A STUN value that cannot be parsed costs a warning, not the call: the engine is then
            // made without a STUN server.
            media.iceServers.stun = zadi::media::parseStunUri(text(options.call.stun));
            if (!media.iceServers.stun)
                std::cerr << "--stun ignored: not host:port or a stun: URI\n";
        }
        media.recordPath = text(options.call.recordFile);
        if (const auto fragment = zadi::media::captureFragmentOf(options.call.captureFragment))
            media.captureFragment = *fragment;
        engine = std::make_unique<zadi::media::MediaEngine>(media, clock);
    };
    std::unique_ptr<zadi::cli::CallDriver> driver;
    // For `register` and `subscribe` the driver stays null and the media engine is not made.
    if (calls) {
        ua.setMediaFactory([&](const zadi::media::AudioConstraints& constraints) {
            startMedia();
            return engine->createSession(constraints);
        });
        // app.quit() ends the loop with 0, so the driver's status is kept aside for the return
        // from main. With the transport already down there is no Disconnected left to wait for,
        // and the loop is ended here.
        driver = std::make_unique<zadi::cli::CallDriver>(options, ua, clock, [&](int status) {
            exitStatus = status;
            finish();
            if (ua.transportState() != TransportState::Connected &&
                ua.transportState() != TransportState::Connecting)
                app.quit();
        });
    }

    QObject::connect(
        &ua, &UserAgent::transportStateChanged, [&](TransportState state, const QString& reason) {
            nlohmann::ordered_json line{{"event", "transport"}, {"state", text(toString(state))}};
            if (!reason.isEmpty())
                line["reason"] = text(reason);
            // Gives the user the fingerprint of the refused certificate, the same kind of value as
            // the pinned certificate in the settings.
            if (state == TransportState::Disconnected && !ua.refusedCertificateSha256().isEmpty())
                line["certificate_sha256"] = text(ua.refusedCertificateSha256());
            zadi::cli::printLine(line);
            // A zero delay lets this handler return before the slow construction starts. After a
            // reconnection the engine exists already and no new warm-up is scheduled.
            if (state == TransportState::Connected && calls && !engine)
                mediaWarmUp = clock.singleShot(std::chrono::milliseconds(0), startMedia);
            // A connection lost while not quitting leaves the program running.
            if (quitting && state == TransportState::Disconnected)
                app.quit();
        });
    QObject::connect(&ua, &UserAgent::registrationStateChanged,
                     [&](RegistrationState state, const QString& cause) {
                         zadi::cli::printLine({{"event", "registration"},
                                               {"state", text(toString(state))},
                                               {"cause", text(cause)}});
                         if (state == RegistrationState::Registered && driver)
                             driver->onRegistered();
                         // Runs at each report of Registered, so a later one subscribes again; the
                         // driver has its own `placed_` flag for its call.
                         if (state == RegistrationState::Registered &&
                             options.command == CliOptions::Command::Subscribe) {
                             const SubscriptionId id = ua.subscribe(options.target, options.event);
                             zadi::cli::printLine({{"event", "subscription"},
                                                   {"state", id ? "sent" : "refused"},
                                                   {"target", text(options.target)},
                                                   {"package", text(options.event)}});
                         }
                     });
    QObject::connect(&ua, &UserAgent::notifyReceived,
                     [&](SubscriptionId, const QString& event, const QByteArray& body,
                         const QString& contentType) {
                         zadi::cli::printLine({{"event", "notify"},
                                               {"target", text(options.target)},
                                               {"package", text(event)},
                                               {"content_type", text(contentType)},
                                               {"body", body.toStdString()}});
                     });
    QObject::connect(&ua, &UserAgent::subscriptionTerminated,
                     [&](SubscriptionId, const QString& reason) {
                         zadi::cli::printLine({{"event", "subscription"},
                                               {"state", "terminated"},
                                               {"target", text(options.target)},
                                               {"reason", text(reason)}});
                     });

    QSocketNotifier interrupted(signalPipe[0], QSocketNotifier::Read);
    // Takes one byte per activation; if more signals are waiting, the notifier fires again and
    // `quitting` turns them away. While connected or connecting, the transport handler ends the
    // loop once Disconnected arrives.
    QObject::connect(&interrupted, &QSocketNotifier::activated, [&] {
        char byte;
        [[maybe_unused]] auto got = ::read(signalPipe[0], &byte, 1);
        if (quitting)
            return;
        finish();
        if (ua.transportState() != TransportState::Connected &&
            ua.transportState() != TransportState::Connecting)
            app.quit();
    });

    // Started after all the connections above, so that no early transport or registration event
    // goes unprinted.
    if (auto error = ua.start(settings)) {
        zadi::cli::printLine({{"event", "error"}, {"message", text(*error)}});
        return 2;
    }
    // A failure code of the loop itself wins over the driver's status, for example 3 when no call
    // was confirmed.
    const int status = app.exec();
    return status != 0 ? status : exitStatus;
}
