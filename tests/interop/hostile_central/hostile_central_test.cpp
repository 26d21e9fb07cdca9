// The phone's central-server client against a hostile central server (tools/central-sim with its
// hostile replies): every request it makes (pairing start and polls, heartbeat, self-service,
// PBX data, domain check) answered far too large, without end, nested too deep, as a
// decompression bomb, too slowly, cut off, with wrong types or not as HTTP at all, and a
// --provision file nested too deep given to the program itself. Each case runs in a process of
// its own and checks that the process lives on, that the caller gets the answer the screens
// expect (and the user the message), that no request outlives its deadline and that memory stays
// bounded; the peak resident memory of each case is printed and recorded with the result.

#include "central/central_sim.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ostream>
#include <string>

namespace {

// Every exchange ends 30 s after it began; what the machine's load adds on top.
constexpr qint64 kDeadlineMs = 30'000;
constexpr qint64 kSlackMs = 3'000;
// How much the probe's memory may grow over what it had before the request: a reply of at most
// 1 MiB, its JSON value and the buffers of one connection, with room to spare; far below what
// the attacks took before they were bounded (374 MB for the smallest).
constexpr long kGrowthBoundKib = 32 << 10;

struct Attack {
    const char* name;
    const char* operation;
    const char* path;   // the request the hostile reply answers
    QJsonObject script; // the reply, as central-sim plays it
    QJsonObject expected;
    int seconds = 0; // how long the probe keeps polling
};

std::string accountsText(int count) {
    std::string text = "[";
    for (int i = 0; i < count; ++i)
        text += (i ? "," : "") + (R"({"user":")" + std::to_string(1000 + i) + R"(","domain":"a"})");
    return text + "]";
}

QJsonObject bound(const std::string& provisioningText) {
    return {{"status", "bound"},
            {"token", "tok-1"},
            {"provision_version", 1},
            {"provisioning_text", QString::fromStdString(provisioningText)}};
}

const QString kPollFailed = QStringLiteral("RemoteConfig /pair/poll falhou: ");
const QString kStartFailed = QStringLiteral("RemoteConfig /pair/start falhou: ");
const QString kTooLarge = QStringLiteral("Resposta do servidor acima de 1 MiB.");
const QString kTimedOut = QStringLiteral("O servidor não respondeu a tempo.");

// What a case expects: "answer" (a value, or for pair-poll the answers every poll must be one
// of), "shown" (the message the screen shows), "log" (a line the log must hold),
// "provisioned" (accounts that reached the handler).
const Attack kAttacks[] = {
    // The pairing screen shows its failed state ("Não consegui falar com o servidor...") for a
    // false answer.
    {"PairStartNested300000",
     "pair-start",
     "/pair/start",
     {{"stream", "deep"}, {"depth", 300'000}},
     {{"answer", false}, {"log", kStartFailed + kTooLarge}}},
    {"PairStartCodeNested150000",
     "pair-start",
     "/pair/start",
     {{"stream", "deep"}, {"depth", 150'000}, {"prefix", R"({"code":)"}},
     {{"answer", false}, {"log", kStartFailed + "JSON aninhado além de 64 níveis"}}},
    {"PairStartBody400MB",
     "pair-start",
     "/pair/start",
     {{"stream", "body"}, {"bytes", 400e6}},
     {{"answer", false}, {"log", kStartFailed + kTooLarge}}},
    {"PairStartCode3000",
     "pair-start",
     "/pair/start",
     {{"json", QJsonObject{{"status", "pending"}, {"code", QString(3000, u'7')}}}},
     {{"answer", false}, {"log", "RemoteConfig /pair/start: código de 3000 caracteres"}}},
    {"PairStartSilent",
     "pair-start",
     "/pair/start",
     {{"hang", true}},
     {{"answer", false}, {"log", kStartFailed + kTimedOut}}},
    // The pairing screen ignores every answer but "bound" and polls again.
    {"PairPollOneByteASecond",
     "pair-poll",
     "/pair/poll",
     {{"stream", "drip"},
      {"interval", 1},
      {"json", QJsonObject{{"status", "pending"}}},
      {"times", 20}},
     {{"answer", QJsonArray{"erro", "aguardando"}}, {"log", kPollFailed + kTimedOut}},
     40},
    {"PairPollEndlessChunks",
     "pair-poll",
     "/pair/poll",
     {{"stream", "chunked"}},
     {{"answer", QJsonArray{"erro"}}, {"log", kPollFailed + kTooLarge}}},
    {"PairPollHeaderLine300MB",
     "pair-poll",
     "/pair/poll",
     {{"stream", "header_line"}, {"bytes", 300e6}},
     {{"answer", QJsonArray{"erro"}}, {"log", kPollFailed + "Linha da resposta acima de 8 KiB."}}},
    {"PairPoll300000Headers",
     "pair-poll",
     "/pair/poll",
     {{"stream", "headers"}, {"bytes", 300'000 * 8}},
     {{"answer", QJsonArray{"erro"}},
      {"log", kPollFailed + "Mais de 100 cabeçalhos na resposta."}}},
    {"PairPollContinueFlood",
     "pair-poll",
     "/pair/poll",
     {{"stream", "continue"}},
     {{"answer", QJsonArray{"erro"}},
      {"log", kPollFailed + "Cabeçalhos da resposta acima de 64 KiB."}}},
    {"PairPollGzipTo1GB",
     "pair-poll",
     "/pair/poll",
     {{"stream", "gzip"}, {"bytes", 1e9}},
     {{"answer", QJsonArray{"erro"}},
      {"log", kPollFailed + "Resposta do servidor acima de 1 MiB descomprimida."}}},
    {"PairPollBoundTo20000Accounts",
     "pair-poll",
     "/pair/poll",
     {{"json", bound(accountsText(20'000))}},
     {{"answer", QJsonArray{"bound"}},
      {"log", "provisionamento remoto falhou: Configuração grande demais (mais de 256 KiB)."},
      {"provisioned", 0}}},
    {"PairPollBoundTo1000Accounts",
     "pair-poll",
     "/pair/poll",
     {{"json", bound(accountsText(1000))}},
     {{"answer", QJsonArray{"bound"}},
      {"log",
       "provisionamento remoto falhou: Esta configuração tem contas demais (o máximo é 32)."},
      {"provisioned", 0}}},
    {"PairPollVersionAsText",
     "pair-poll",
     "/pair/poll",
     {{"json", QJsonObject{{"status", "bound"}, {"token", "t"}, {"settings_version", "1"}}}},
     {{"answer", QJsonArray{"erro"}},
      {"log", kPollFailed + "resposta malformada: \"settings_version\" não é inteiro"}}},
    // Heartbeats of a paired phone.
    {"PresenceNested300000",
     "presence",
     "/presence",
     {{"stream", "deep"}, {"depth", 300'000}},
     {{"answer", "none"}, {"log", "Presence falhou: " + kTooLarge}}},
    {"PresenceSettingsNested150000",
     "presence",
     "/presence",
     {{"stream", "deep"},
      {"depth", 150'000},
      {"open", "["},
      {"prefix", R"({"auth":"ok","settings_version":2,"settings":)"}},
     {{"answer", "none"}, {"log", "Presence falhou: JSON aninhado além de 64 níveis"}}},
    {"PresenceUntilClose400MB",
     "presence",
     "/presence",
     {{"stream", "until_close"}, {"bytes", 400e6}},
     {{"answer", "none"}, {"log", "Presence falhou: " + kTooLarge}}},
    {"PresenceSilent",
     "presence",
     "/presence",
     {{"hang", true}},
     {{"answer", "none"}, {"log", "Presence falhou: " + kTimedOut}}},
    {"PresenceVersionAsReal",
     "presence",
     "/presence",
     {{"json", QJsonObject{{"auth", "ok"}, {"settings_version", 1.5}}}},
     {{"answer", "reply"}, {"shown", "resposta malformada: \"settings_version\" não é inteiro"}}},
    // The onboarding screen shows what self-provisioning raised.
    {"SelfProvisionSilent",
     "self-provision",
     "/self-provision",
     {{"hang", true}},
     {{"shown", kTimedOut}}},
    {"SelfProvisionBody400MB",
     "self-provision",
     "/self-provision",
     {{"stream", "body"}, {"bytes", 400e6}},
     {{"shown", kTooLarge}}},
    {"SelfProvisionNotHttp",
     "self-provision",
     "/self-provision",
     {{"stream", "raw"}, {"data", "SSH-2.0-OpenSSH_9.2\r\n"}},
     {{"shown", "Resposta do servidor fora do padrão HTTP."}}},
    {"SelfProvisionCutOff",
     "self-provision",
     "/self-provision",
     {{"json", QJsonObject{{"provisioning_text", "{}"}}}, {"truncate", true}},
     {{"shown", "Resposta do servidor cortada antes do fim."}}},
    {"SelfProvisionTextNested100000",
     "self-provision",
     "/self-provision",
     {{"json",
       QJsonObject{{"provisioning_text", QString(100'000, u'[') + QString(100'000, u']')}}}},
     {{"shown", "Não parece um QR de configuração (JSON inválido)."}, {"provisioned", 0}}},
    {"SelfProvisionTextAsNumber",
     "self-provision",
     "/self-provision",
     {{"json", QJsonObject{{"provisioning_text", 42}}}},
     {{"shown", "Formato não reconhecido."}}},
    // The edit account screen.
    {"SelfUpdateOneByteASecond",
     "self-update",
     "/self-update",
     {{"stream", "drip"}, {"interval", 1}},
     {{"shown", kTimedOut}}},
    {"SelfDeleteGzipTo1GB",
     "self-delete",
     "/self-delete",
     {{"stream", "gzip"}, {"bytes", 1e9}},
     {{"shown", "Resposta do servidor acima de 1 MiB descomprimida."}}},
    {"MyConfigNested300000",
     "my-config",
     "/my-config",
     {{"stream", "deep"}, {"depth", 300'000}},
     {{"answer", "absent"}}},
    {"MyConfigEndlessChunks",
     "my-config",
     "/my-config",
     {{"stream", "chunked"}},
     {{"answer", "absent"}}},
    // The sign-in screen's pasted configuration, checked with the central server.
    {"DomainCheckSilent",
     "domain-check",
     "/domain-allowed",
     {{"hang", true}},
     {{"shown", "Domínio não autorizado: pbx.acme"}}},
    {"DomainCheckHeaderFlood",
     "domain-check",
     "/domain-allowed",
     {{"stream", "headers"}, {"bytes", 300'000 * 8}},
     {{"shown", "Domínio não autorizado: pbx.acme"}}},
};

void PrintTo(const Attack& attack, std::ostream* out) {
    *out << attack.name;
}

class HostileCentralTest : public testing::TestWithParam<Attack> {
protected:
    void record(long beforeKib, long peakKib, qint64 elapsedMs) {
        RecordProperty("rss_before_kib", std::to_string(beforeKib));
        RecordProperty("peak_rss_kib", std::to_string(peakKib));
        RecordProperty("elapsed_ms", std::to_string(elapsedMs));
        std::printf("[hostile-central] %s: %lld ms, peak RSS %.1f MiB (%.1f MiB before)\n",
                    GetParam().name, static_cast<long long>(elapsedMs), peakKib / 1024.0,
                    beforeKib / 1024.0);
    }
};

// The longest time two requests to `path` were held open together, by the server's records
// (arrival and how long the phone held the connection, noticed within a second of its end).
qint64 overlapMs(const QList<QJsonObject>& requests) {
    qint64 most = 0;
    for (qsizetype a = 0; a < requests.size(); ++a)
        for (qsizetype b = a + 1; b < requests.size(); ++b) {
            const qint64 aEnd =
                qint64(requests[a]["at_ms"].toDouble() + requests[a]["held_ms"].toDouble());
            const qint64 bStart = qint64(requests[b]["at_ms"].toDouble());
            most = std::max(most, aEnd - bStart);
        }
    return most;
}

TEST_P(HostileCentralTest, ThePhoneLivesAnswersAndLetsGo) {
    const Attack& attack = GetParam();
    zadi::test::CentralSim sim;
    QTemporaryDir dir;
    const QString ca = dir.filePath(QStringLiteral("ca.pem"));
    {
        QFile file(ca);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        for (const QSslCertificate& certificate : sim.caCertificates())
            file.write(certificate.toPem());
    }
    sim.command({{"cmd", "signup_code"}, {"code", "SIGN-1"}});
    sim.script(QString::fromLatin1(attack.path), attack.script);

    QProcess probe;
    probe.setProcessChannelMode(QProcess::SeparateChannels);
    // Freed memory goes back at once instead of into the sanitizer's quarantine, so the peak is
    // what the probe held.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (env.contains(QStringLiteral("ASAN_OPTIONS")))
        env.insert(QStringLiteral("ASAN_OPTIONS"),
                   env.value(QStringLiteral("ASAN_OPTIONS")) +
                       QStringLiteral(":quarantine_size_mb=0:thread_local_quarantine_size_kb=0"));
    probe.setProcessEnvironment(env);
    probe.start(QStringLiteral(ZADI_CENTRAL_PROBE),
                {QString::fromLatin1(attack.operation), QStringLiteral("--central"), sim.host(),
                 QStringLiteral("--ca"), ca, QStringLiteral("--token"), QStringLiteral("tok-1"),
                 QStringLiteral("--seconds"), QString::number(attack.seconds)});
    ASSERT_TRUE(probe.waitForFinished(int(attack.seconds * 1000 + 4 * kDeadlineMs)))
        << "the probe is still waiting";
    sim.command({{"cmd", "release"}});
    ASSERT_EQ(probe.exitStatus(), QProcess::NormalExit)
        << probe.readAllStandardError().toStdString();
    ASSERT_EQ(probe.exitCode(), 0) << probe.readAllStandardError().right(6000).toStdString();

    const QJsonObject out = QJsonDocument::fromJson(probe.readAllStandardOutput()).object();
    ASSERT_FALSE(out.isEmpty());
    const long before = long(out["rss_before_kib"].toDouble());
    const long peak = long(out["peak_rss_kib"].toDouble());
    record(before, peak, qint64(out["elapsed_ms"].toDouble()));
    ASSERT_GT(before, 0);
    EXPECT_LT(peak - before, kGrowthBoundKib);

    const QJsonObject& expected = attack.expected;
    if (expected.contains("answer")) {
        if (expected["answer"].isArray()) {
            // Each poll's answer is one of these, and the first one is among them.
            const QJsonArray allowed = expected["answer"].toArray();
            const QJsonArray answers = out["answers"].toArray();
            ASSERT_FALSE(answers.isEmpty());
            for (const auto& answer : answers)
                EXPECT_TRUE(allowed.contains(answer)) << answer.toString().toStdString();
            EXPECT_LE(out["longest_poll_ms"].toDouble(), kDeadlineMs + kSlackMs);
        } else {
            EXPECT_EQ(out["answer"], expected["answer"]);
        }
    }
    if (expected.contains("shown")) {
        EXPECT_EQ(out["shown"].toString(), expected["shown"].toString());
    }
    if (expected.contains("log")) {
        const QJsonArray lines = out["log"].toArray();
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const QJsonValue& line) {
            return line.toString() == expected["log"].toString();
        })) << QJsonDocument(lines).toJson().toStdString();
    }
    if (expected.contains("provisioned")) {
        EXPECT_EQ(out["provisioned"], expected["provisioned"]);
    }

    // No request outlives the deadline: every exchange ends by it, and the phone lets go of the
    // connection then (the server sees it gone; a hanging reply never looks, so it is released).
    EXPECT_LE(out["elapsed_ms"].toDouble(), attack.seconds * 1000 + kDeadlineMs + kSlackMs);
    const QList<QJsonObject> requests = sim.requests(QString::fromLatin1(attack.path));
    ASSERT_FALSE(requests.isEmpty());
    for (const QJsonObject& request : requests) {
        if (request.contains("held_ms")) {
            EXPECT_LE(request["held_ms"].toDouble(), kDeadlineMs + kSlackMs);
        }
    }
    EXPECT_LE(overlapMs(requests), 1500) << "requests were held open side by side";
}

INSTANTIATE_TEST_SUITE_P(Attacks, HostileCentralTest, testing::ValuesIn(kAttacks),
                         [](const auto& param) { return std::string(param.param.name); });

// The program itself, given a provisioning file nested 120,000 levels deep (within the size a
// provisioning file may have): it says why and ends, before any window, without a crash.
TEST(HostileProvisionFile, TheProgramRefusesADeepFileAndEnds) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("deep.json"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(120'000, '[') + QByteArray(120'000, ']'));
    }
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(ZADI_PROGRAM),
                  {QStringLiteral("--profile"), dir.filePath(QStringLiteral("profile")),
                   QStringLiteral("--provision"), path});
    ASSERT_TRUE(program.waitForFinished(60'000));
    ASSERT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 1);
    EXPECT_TRUE(QString::fromUtf8(program.readAllStandardError())
                    .contains(QStringLiteral(
                        "--provision: Não parece um QR de configuração (JSON inválido).")));
}

} // namespace
