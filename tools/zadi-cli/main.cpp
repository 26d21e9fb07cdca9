// zadi-cli: a command-line front end on the SIP library that prints one JSON object per line.
//   register   stays registered and prints transport and registration events until interrupted,
//              then unregisters and exits.
//   subscribe  registers, subscribes to an extension's presence or dialog state and prints each
//              NOTIFY body.
//   devices    prints the audio host's device lists and default devices.

#include "cli_options.h"
#include "devices_command.h"
#include "platform/clock.h"
#include "sip/ua/user_agent.h"

#include <QCoreApplication>
#include <QProcessEnvironment>
#include <QSocketNotifier>

#include <nlohmann/json.hpp>

#include <csignal>
#include <cstdio>
#include <unistd.h>

using zadi::cli::CliError;
using zadi::cli::CliOptions;
using namespace zadi::sip;

namespace {

int signalPipe[2] = {-1, -1};

void onSignal(int) {
    const char byte = 1;
    [[maybe_unused]] auto written = ::write(signalPipe[1], &byte, 1);
}

void print(const nlohmann::ordered_json& object) {
    std::fputs(
        (object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n").c_str(),
        stdout);
    std::fflush(stdout);
}

std::string text(const QString& value) {
    return value.toStdString();
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments();
    arguments.removeFirst();
    if (arguments == QStringList{QStringLiteral("devices")})
        return zadi::cli::runDevicesCommand();
    const auto environment = QProcessEnvironment::systemEnvironment();
    const QString envPassword = environment.contains(QStringLiteral("ZADI_PASSWORD"))
                                    ? environment.value(QStringLiteral("ZADI_PASSWORD"))
                                    : QString();
    auto parsed = zadi::cli::parseCliOptions(arguments, envPassword);
    if (auto* error = std::get_if<CliError>(&parsed)) {
        print({{"event", "error"}, {"message", text(error->message)}});
        std::fprintf(stderr, "%s\n", qPrintable(zadi::cli::cliUsage()));
        return 2;
    }
    const CliOptions options = std::get<CliOptions>(parsed);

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
    settings.sipUri = QStringLiteral("sip:") + options.user + QLatin1Char('@') + options.domain;
    settings.authUser = options.user;
    settings.password = options.password;
    settings.displayName = options.displayName.isEmpty() ? options.user : options.displayName;
    settings.userAgent = QStringLiteral("Quorvix Zadi Qt 0.1");
    settings.subscribeExpires = options.expires;

    bool quitting = false;
    auto finish = [&] {
        if (quitting)
            return;
        quitting = true;
        ua.unregister();
        ua.stop();
    };

    QObject::connect(
        &ua, &UserAgent::transportStateChanged, [&](TransportState state, const QString& reason) {
            nlohmann::ordered_json line{{"event", "transport"}, {"state", text(toString(state))}};
            if (!reason.isEmpty())
                line["reason"] = text(reason);
            print(line);
            if (quitting && state == TransportState::Disconnected)
                app.quit();
        });
    QObject::connect(&ua, &UserAgent::registrationStateChanged,
                     [&](RegistrationState state, const QString& cause) {
                         print({{"event", "registration"},
                                {"state", text(toString(state))},
                                {"cause", text(cause)}});
                         if (state == RegistrationState::Registered &&
                             options.command == CliOptions::Command::Subscribe) {
                             const SubscriptionId id = ua.subscribe(options.target, options.event);
                             print({{"event", "subscription"},
                                    {"state", id ? "sent" : "refused"},
                                    {"target", text(options.target)},
                                    {"package", text(options.event)}});
                         }
                     });
    QObject::connect(&ua, &UserAgent::notifyReceived,
                     [&](SubscriptionId, const QString& event, const QByteArray& body,
                         const QString& contentType) {
                         print({{"event", "notify"},
                                {"target", text(options.target)},
                                {"package", text(event)},
                                {"content_type", text(contentType)},
                                {"body", body.toStdString()}});
                     });
    QObject::connect(&ua, &UserAgent::subscriptionTerminated,
                     [&](SubscriptionId, const QString& reason) {
                         print({{"event", "subscription"},
                                {"state", "terminated"},
                                {"target", text(options.target)},
                                {"reason", text(reason)}});
                     });

    QSocketNotifier interrupted(signalPipe[0], QSocketNotifier::Read);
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

    if (auto error = ua.start(settings)) {
        print({{"event", "error"}, {"message", text(*error)}});
        return 2;
    }
    return app.exec();
}
