// The attacks of a hostile PBX on a zadi-cli, measured: for each, what the phone answered, how
// long it took and the phone's peak (and remaining) resident memory. The phone gets a private
// sound server, so that an offer it answers really reaches its media. Run on a release build:
//   hostile_peer_bench PATH-TO-ZADI-CLI [CASE...]
// Cases: sections (10 to 3000 audio sections in one INVITE), fingerprint, frame128, frame1g,
// masked, log, password, notify. Each case runs in a fresh process.

#include "cli_process.h"
#include "hostile_pbx.h"
#include "hostile_server.h"
#include "pulse_daemon.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <functional>
#include <map>

using namespace zadi::hostile;

namespace {

QString program;

struct Run {
    HostileServer server;
    Pbx pbx{server};
    std::optional<CliProcess> cli;
    QElapsedTimer clock;

    explicit Run(const QStringList& command, const QString& password = QStringLiteral("s3cret")) {
        cli.emplace(program, command, server.wsUrl(), password);
        if (!until([&] { return cli->sawEvent("state", "registered"); }, 30))
            std::printf("  (not registered)\n");
        clock.start();
    }
    ~Run() {
        cli->interrupt();
        until([&] { return cli->finished(); }, 30);
    }
    bool until(const std::function<bool()>& done, int seconds) {
        return CliProcess::spinUntil(
            [&] {
                pbx.serve();
                return done();
            },
            seconds);
    }
    void report(const char* name, const std::string& answer) {
        std::printf("%-22s %-34s %8lld ms  peak %7.1f MiB  now %7.1f MiB\n", name, answer.c_str(),
                    static_cast<long long>(clock.elapsed()), cli->peakRssKib() / 1024.0,
                    cli->rssKib() / 1024.0);
        std::fflush(stdout);
    }
};

std::string statuses(const std::vector<int>& codes) {
    std::string out;
    for (int code : codes)
        out += (out.empty() ? "" : " ") + std::to_string(code);
    return out.empty() ? "no answer" : out;
}

// One INVITE; the answer is every status up to the first final one (or none in 120 s).
void invite(const char* name, const std::string& sdp) {
    Run run({QStringLiteral("answer")});
    run.server.sendText(callerRequest("INVITE", name, sdp));
    run.until(
        [&] {
            const auto& codes = run.pbx.statusesFor(name);
            return !codes.empty() && codes.back() >= 200;
        },
        120);
    run.report(name, statuses(run.pbx.statusesFor(name)));
    // Why a call that rang failed, as the phone logged it.
    for (const QByteArray& line : run.cli->standardError().split('\n'))
        if (line.contains("failed"))
            std::printf("    %s\n", line.left(200).constData());
}

// A text frame of `announced` bytes with `sent` of them sent, then an OPTIONS: the phone either
// closes the connection or gets through the frame and answers the OPTIONS.
void frame(const char* name, quint64 announced, quint64 sent) {
    Run run({QStringLiteral("register")});
    run.server.streamFrame(announced, sent);
    run.until([&] { return run.server.streamed() == sent || !run.server.closeCodes.empty(); }, 120);
    if (run.server.closeCodes.empty())
        run.server.sendText(callerRequest("OPTIONS", "after-frame"));
    run.until(
        [&] {
            return !run.server.closeCodes.empty() || !run.pbx.statusesFor("after-frame").empty();
        },
        announced == sent ? 120 : 10);
    run.report(name, run.server.closeCodes.empty()
                         ? "OPTIONS after it: " + statuses(run.pbx.statusesFor("after-frame"))
                         : "closed " + std::to_string(run.server.closeCodes.back()));
}

void maskedFrame() {
    Run run({QStringLiteral("register")});
    const QByteArray options = callerRequest("OPTIONS", "masked");
    run.server.sendRaw(QByteArray("\x81\xFE", 2) + static_cast<char>(options.size() >> 8) +
                       static_cast<char>(options.size() & 0xFF) + QByteArray(4, '\0') + options);
    run.until(
        [&] { return !run.server.closeCodes.empty() || !run.pbx.statusesFor("masked").empty(); },
        10);
    run.report("masked_frame", run.server.closeCodes.empty()
                                   ? "answered " + statuses(run.pbx.statusesFor("masked"))
                                   : "closed " + std::to_string(run.server.closeCodes.back()));
}

// 42 requests, each with an invalid header name of half a megabyte: 21 MB from the server.
void logFlood() {
    Run run({QStringLiteral("register")});
    const std::string name = "X-" + std::string(500 * 1024, 'A') + "\x07\x1b[2J";
    for (int i = 0; i < 42; ++i)
        run.server.sendText(
            callerRequest("OPTIONS", "big" + std::to_string(i), {}, name + ": 1\r\n"));
    // A request whose header cannot be read has no answer: wait for its line in the log.
    run.until([&] { return run.cli->standardError().count("invalid header name") >= 42; }, 120);
    const QByteArray err = run.cli->standardError();
    char answer[120];
    std::snprintf(answer, sizeof answer, "log %lld B, stderr %lld B, raw ESC %s",
                  static_cast<long long>(run.cli->logFile().size()),
                  static_cast<long long>(err.size()), err.contains('\x1b') ? "yes" : "no");
    run.report("log_21MB_names", answer);
}

void echoedPassword() {
    Run run({QStringLiteral("register")}, QStringLiteral("ab"));
    run.server.sendText(strayResponse(403, "wrong password ab", "echo"));
    run.until([&] { return run.cli->standardError().contains("wrong password"); }, 10);
    run.report("short_password", run.cli->logFile().contains("password ab") ? "password in the log"
                                                                            : "password masked");
}

void notifyFlood() {
    Run run({QStringLiteral("subscribe"), QStringLiteral("202"), QStringLiteral("--event"),
             QStringLiteral("presence")});
    run.until([&] { return run.pbx.subscribe.has_value(); }, 10);
    const std::string callId(run.pbx.subscribe->callId());
    int cseq = 0;
    std::string rates;
    for (int round = 0; round < 4; ++round) {
        QElapsedTimer timer;
        timer.start();
        const std::size_t before = run.pbx.statusesFor(callId).size();
        int sent = 0;
        run.until(
            [&] {
                const auto answered = static_cast<int>(run.pbx.statusesFor(callId).size() - before);
                for (; sent < 5000 && sent - answered < 200; ++sent)
                    run.server.sendText(notifyFor(*run.pbx.subscribe, ++cseq));
                return answered == 5000;
            },
            300);
        rates += std::to_string(5000 * 1000LL / std::max<qint64>(timer.elapsed(), 1)) + "/s ";
    }
    run.report("notify_4x5000", rates);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty()) {
        std::fprintf(stderr, "usage: hostile_peer_bench PATH-TO-ZADI-CLI [CASE...]\n");
        return 2;
    }
    program = args.takeFirst();
    zadi::test::PulseConfig sound;
    sound.sinks = {{QStringLiteral("speaker"), QStringLiteral("Speaker")}};
    sound.mics = {
        {QStringLiteral("mic"), QStringLiteral("Microphone"), QStringLiteral("mic_feed")}};
    zadi::test::PulseDaemon pulse(sound);
    pulse.exportEnvironment();
    const std::map<QString, std::function<void()>> cases{
        {QStringLiteral("sections"),
         [] {
             for (int n : {10, 100, 300, 1000, 3000})
                 invite(("sections_" + std::to_string(n)).c_str(), sectionsOffer(n));
         }},
        {QStringLiteral("fingerprint"),
         [] {
             invite("fingerprint_sha999", sectionsOffer(1, "a=fingerprint:sha-999 ZZ:YY:XX\r\n"));
         }},
        {QStringLiteral("frame128"), [] { frame("frame_128MiB", 128ULL << 20, 128ULL << 20); }},
        {QStringLiteral("frame1g"), [] { frame("frame_1GiB_announced", 1ULL << 30, 0); }},
        {QStringLiteral("masked"), maskedFrame},
        {QStringLiteral("log"), logFlood},
        {QStringLiteral("password"), echoedPassword},
        {QStringLiteral("notify"), notifyFlood},
    };
    if (args.isEmpty())
        for (const auto& [name, run] : cases)
            args << name;
    for (const QString& name : args) {
        auto found = cases.find(name);
        if (found == cases.end()) {
            std::fprintf(stderr, "unknown case %s\n", qPrintable(name));
            return 2;
        }
        found->second();
    }
    return 0;
}
