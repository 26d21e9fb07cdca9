// Makes one of the phone's requests to a central server the way the phone's services make it,
// and prints one JSON line with what came of it: the caller's answer, the message the user is
// shown, the debug log, how long it took, and the process's resident memory before the request
// and at its peak.
//
//   central_probe OPERATION --central HOST --ca FILE [--token TOKEN] [--seconds N]
//
// Operations: pair-start, pair-poll (the pairing screen's polls every 5 s for N seconds after a
// code was given), presence (a heartbeat, its reply applied while paired with TOKEN),
// self-provision, self-update, self-delete, my-config, domain-check (a pasted configuration).

#include "app/services/central/gateway_service.h"
#include "app/services/central/onboarding_service.h"
#include "app/services/central/provisioning.h"
#include "app/services/central/remote_config.h"
#include "doubles/memory_preferences.h"
#include "eventloop/wait.h"
#include "platform/debug_log.h"
#include "platform/memory_credential_store.h"
#include "platform/token_protector.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <cstdio>

using namespace zadi;
using namespace std::chrono_literals;

namespace {

// Longer than any exchange may take: a probe still waiting then is a failure of its own.
constexpr auto kLongest = 120s;

// A figure of /proc/self/status in KiB: "VmHWM" (the peak resident memory) or "VmRSS".
long memoryKib(const QByteArray& field) {
    // The kernel reports size 0 for files under /proc, so QFile::atEnd() is true from the start;
    // the loop reads until readLine() returns nothing instead. A blank line would still arrive as
    // "\n" and not end it.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // The colon makes the field match as a whole name. For "VmRSS", a line "VmRSS:   52340 kB"
    // loses its first six characters, is trimmed to "52340 kB" and split at the space, giving
    // 52340.
    for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine())
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').value(0).toLong();
    return -1;
}

// The pairing screen after a code: a poll at once and then every 5 s, each answered whenever its
// reply comes, for `seconds`; then the polls still waiting are waited for.
QJsonObject pairingPolls(app::RemoteConfig& config, int seconds) {
    QJsonObject out;
    // Without a code there is nothing to poll for: the result then has no "answers" array, which
    // the test treats as a failure.
    if (!test::wait(config.startPairing(), kLongest)) {
        out[QStringLiteral("answer")] = QStringLiteral("no code");
        return out;
    }
    // Shared by all polls in flight. Answers are appended as replies arrive, which need not be the
    // order in which the polls began.
    QJsonArray answers;
    int waiting = 0;
    qint64 longest = 0;
    // A tick doesn't wait for the poll before it. If a reply took 12 s, the ticks at 0, 5 and 10 s
    // would bring `waiting` to 3 before the first one lowered it.
    const auto tick = [&] {
        ++waiting;
        // Captures would live in the lambda object, a temporary gone at the end of this statement,
        // while the coroutine still runs after its first suspension. Parameters are kept in the
        // coroutine's own frame, so the references go in that way.
        [](app::RemoteConfig& rc, QJsonArray& list, int& open, qint64& most) -> QCoro::Task<void> {
            QElapsedTimer took;
            took.start();
            const QString status = co_await rc.pollAnswer();
            most = std::max(most, took.elapsed());
            list.append(status);
            --open;
        }(config, answers, waiting, longest);
    };
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, tick);
    // The timer first fires after 5 s, so the immediate poll is made by calling tick() by hand.
    // With 0 seconds, the default, that is the one poll made.
    timer.start(5s);
    tick();
    test::spinFor(std::chrono::seconds(seconds));
    // Stopped before the wait below; further ticks would keep raising the count that has to reach
    // zero.
    timer.stop();
    // Polls still suspended write to this function's locals, so their replies are awaited here,
    // for up to 120 s, before the results are read and the frame goes.
    test::spinUntil([&] { return waiting == 0; }, kLongest);
    out[QStringLiteral("answers")] = answers;
    out[QStringLiteral("longest_poll_ms")] = longest;
    return out;
}

// Results go into the returned object, except the account count: self-provision adds to
// `provisioned` here, while accounts from remote configuration reach the same counter through the
// handler set in main. An exception from a service ends the operation and becomes its "shown"
// text, keeping whatever was recorded before it.
QJsonObject run(const QString& operation, const QString& central, app::RemoteConfig& config,
                int seconds, int& provisioned) {
    QJsonObject out;
    const auto shown = [&out](const QString& message) { out[QStringLiteral("shown")] = message; };
    try {
        if (operation == QLatin1String("pair-start")) {
            out[QStringLiteral("answer")] = test::wait(config.startPairing(), kLongest);
        } else if (operation == QLatin1String("pair-poll")) {
            out = pairingPolls(config, seconds);
        } else if (operation == QLatin1String("presence")) {
            app::PresenceBeat beat;
            beat.extension = QStringLiteral("201");
            beat.host = central;
            beat.deviceId = config.deviceId();
            beat.deviceToken = config.token();
            const app::JsonReply reply =
                test::wait(app::GatewayService::sendPresence(beat), kLongest);
            // Recorded before the reply is applied, so that a throw from onPresenceReply leaves
            // both facts: a "settings_version" of 1.5 yields answer "reply" along with the
            // malformed-reply message.
            out[QStringLiteral("answer")] =
                reply ? QStringLiteral("reply") : QStringLiteral("none");
            if (reply && !config.token().isEmpty())
                test::wait(config.onPresenceReply(reply), kLongest);
        } else if (operation == QLatin1String("self-provision")) {
            const QString text =
                test::wait(app::GatewayService::selfProvision(
                               central, QStringLiteral("Acme"), QStringLiteral("Recepção"),
                               QStringLiteral("SIGN-1"), QStringLiteral("pbx"),
                               QStringLiteral("s3cret"), 5060, QStringLiteral("201")),
                           kLongest);
            const app::ProvisioningResult result = app::parseProvisioning(text);
            shown(result.error.value_or(QString()));
            provisioned += int(result.accounts.size());
        } else if (operation == QLatin1String("self-update")) {
            test::wait(app::GatewayService::selfUpdate(QStringLiteral("Nova"), central,
                                                       QStringLiteral("pbx"), QStringLiteral("s3"),
                                                       5060, QStringLiteral("301"),
                                                       QStringLiteral("pw"), QStringLiteral("201")),
                       kLongest);
            // Reached when nothing was thrown, so the empty message stands for success; a failure
            // goes to the catch below.
            shown(QString());
        } else if (operation == QLatin1String("self-delete")) {
            test::wait(app::GatewayService::selfDelete(central, QStringLiteral("pw"),
                                                       QStringLiteral("201")),
                       kLongest);
            shown(QString());
        } else if (operation == QLatin1String("my-config")) {
            const app::JsonReply reply = test::wait(
                app::GatewayService::myConfig(QStringLiteral("201"), QStringLiteral("pw"), central),
                kLongest);
            out[QStringLiteral("answer")] =
                reply ? QStringLiteral("present") : QStringLiteral("absent");
        } else if (operation == QLatin1String("domain-check")) {
            const app::ProvisioningResult result = test::wait(
                app::OnboardingService::resolveConfig(
                    QStringLiteral(R"({"sipusername":"201","wss":"wss://pbx.acme:8443"})"),
                    central),
                kLongest);
            shown(result.error.value_or(QString()));
        } else {
            // Kept apart from "shown", since no service was asked. The exit code is still 0, so a
            // caller has to look at the JSON.
            out[QStringLiteral("error")] = QStringLiteral("unknown operation");
        }
    } catch (const std::exception& error) {
        // What the screens show of a failed operation.
        shown(app::failureText(error));
    }
    return out;
}

} // namespace

// Sink and gateway settings are process-wide, so they are set before the first request and reset
// after the last. The preferences, credentials and protector are declared before the RemoteConfig
// that gets pointers to them, and so are destroyed after it.
int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addPositionalArgument(QStringLiteral("operation"), QStringLiteral("what to ask"));
    const QCommandLineOption central(QStringLiteral("central"), QStringLiteral("host"),
                                     QStringLiteral("host"));
    const QCommandLineOption ca(QStringLiteral("ca"), QStringLiteral("CA file"),
                                QStringLiteral("file"));
    const QCommandLineOption token(QStringLiteral("token"), QStringLiteral("device token"),
                                   QStringLiteral("token"));
    const QCommandLineOption seconds(QStringLiteral("seconds"), QStringLiteral("how long"),
                                     QStringLiteral("seconds"), QStringLiteral("0"));
    parser.addOptions({central, ca, token, seconds});
    parser.process(app);
    const QString operation = parser.positionalArguments().value(0);
    const QString host = parser.value(central);

    auto log = std::make_shared<platform::MemoryLogSink>();
    platform::DebugLog::setSink(log);
    app::GatewayService::Settings settings;
    settings.extraCaCertificates = QSslCertificate::fromPath(parser.value(ca));
    app::GatewayService::configure(settings);

    platform::MemoryPreferences preferences;
    platform::MemoryCredentialStore credentials;
    platform::TokenProtector protector(credentials);
    if (parser.isSet(token))
        preferences.setString(app::remote_config_keys::deviceToken, parser.value(token));
    app::RemoteConfig config({&preferences, host, &protector, nullptr});
    test::wait(config.init());
    int provisioned = 0;
    // Throwing is how a refused configuration is reported to RemoteConfig; the count is raised
    // after that check, so 1000 accounts, over the limit of 32, leave it at 0. The co_return makes
    // this lambda a coroutine although it awaits nothing.
    config.onProvision = [&provisioned](QString text) -> QCoro::Task<void> {
        const app::ProvisioningResult result = app::parseProvisioning(text);
        if (!result.ok())
            throw std::runtime_error(result.error.value_or(QString()).toStdString());
        provisioned += int(result.accounts.size());
        co_return;
    };

    // Read after setup, so that the growth measured is the request's. VmHWM never falls while the
    // process runs, which is why one reading at the end gives the peak.
    const long before = memoryKib("VmRSS");
    QElapsedTimer took;
    took.start();
    QJsonObject out = run(operation, host, config, parser.value(seconds).toInt(), provisioned);
    // These keys are added after run() because pair-poll replaces the whole object with its own.
    out[QStringLiteral("operation")] = operation;
    // For pair-poll this includes the polling time itself: with 40 seconds, the test allows 40,000
    // + 30,000 + 3,000 ms.
    out[QStringLiteral("elapsed_ms")] = took.elapsed();
    out[QStringLiteral("provisioned")] = provisioned;
    QJsonArray lines;
    for (const QString& line : log->lines)
        lines.append(line);
    out[QStringLiteral("log")] = lines;
    out[QStringLiteral("rss_before_kib")] = qint64(before);
    out[QStringLiteral("peak_rss_kib")] = qint64(memoryKib("VmHWM"));
    // Compact JSON escapes line breaks inside strings, so log text can't split the line, and the
    // test parses the whole of stdout as one document.
    std::fputs(QJsonDocument(out).toJson(QJsonDocument::Compact).append('\n').constData(), stdout);
    app::GatewayService::configure({});
    platform::DebugLog::setSink(nullptr);
    return 0;
}
