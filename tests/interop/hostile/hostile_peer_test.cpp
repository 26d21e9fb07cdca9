// zadi-cli against a hostile PBX on loopback, one case per way a server, or a caller behind it,
// can attack the phone: offers no engine could use, frames far too large or masked, control bytes
// and huge values meant for the log, a NOTIFY flood, reconnect loops, a password echoed back. Each
// case checks the phone's answer; the time the answer took and the phone's peak resident memory
// are printed and recorded with the result (hostile_peer_bench measures the same attacks on a
// release build).

#include "cli_process.h"
#include "hostile_pbx.h"
#include "hostile_server.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <optional>

namespace zadi::hostile {
namespace {

const std::string kRegistered = "registered";

class HostilePeerTest : public ::testing::Test {
protected:
    void start(const QStringList& command, const QString& password = QStringLiteral("s3cret-201")) {
        cli.emplace(QStringLiteral(ZADI_CLI), command, server.wsUrl(), password);
        ASSERT_TRUE(serveUntil([&] { return cli->sawEvent("state", kRegistered); }))
            << cli->standardError().toStdString();
    }
    bool serveUntil(const std::function<bool()>& done, int seconds = 20) {
        return CliProcess::spinUntil(
            [&] {
                pbx.serve();
                return done();
            },
            seconds);
    }
    // attack() starts timing an attack; record() notes how long the phone took to answer it and
    // its peak memory so far.
    void attack() { clock.start(); }
    void record(const std::string& what) {
        const auto ms = clock.elapsed();
        const long rss = cli->peakRssKib();
        RecordProperty(what + "_ms", std::to_string(ms));
        RecordProperty(what + "_peak_rss_kib", std::to_string(rss));
        std::printf("[hostile] %s: answered in %lld ms, peak RSS %.1f MiB\n", what.c_str(),
                    static_cast<long long>(ms), rss / 1024.0);
    }
    // The phone ends cleanly and without a leak: leak detection would end it with another status.
    void TearDown() override {
        if (!cli)
            return;
        cli->interrupt();
        ASSERT_TRUE(serveUntil([&] { return cli->finished(); }, 30));
        EXPECT_EQ(cli->exitStatus(), 0) << cli->standardError().right(6000).toStdString();
        EXPECT_EQ(pbx.unreadable, 0u) << "the phone sent something unreadable";
    }

    HostileServer server;
    Pbx pbx{server};
    std::optional<CliProcess> cli;
    QElapsedTimer clock;
};

TEST_F(HostilePeerTest, OffersNoCallCouldUseAreRefusedBeforeRinging) {
    start({QStringLiteral("answer")});
    const std::vector<std::pair<std::string, std::string>> offers{
        {"sections_10", sectionsOffer(10)},
        {"sections_1000", sectionsOffer(1000)},
        {"sections_3000", sectionsOffer(3000)},
        {"fingerprint_sha999", sectionsOffer(1, "a=fingerprint:sha-999 ZZ:YY:XX\r\n")}};
    for (const auto& [name, sdp] : offers) {
        attack();
        server.sendText(callerRequest("INVITE", name, sdp));
        ASSERT_TRUE(serveUntil([&] { return !pbx.statusesFor(name).empty(); }, 60)) << name;
        record(name);
        EXPECT_EQ(pbx.statusesFor(name), std::vector<int>{488}) << name;
    }
    EXPECT_FALSE(cli->sawEvent("event", "call")) << "an unusable offer rang";
}

TEST_F(HostilePeerTest, FramesPastTheLimitCloseTheConnectionWith1009) {
    start({QStringLiteral("register")});
    // 128 MiB announced and sent: the phone stops at the header.
    attack();
    server.streamFrame(128ULL << 20, 128ULL << 20);
    ASSERT_TRUE(serveUntil([&] { return !server.closeCodes.empty(); }))
        << "upgrades " << server.upgrades() << ", connected " << server.connected() << ", streamed "
        << server.streamed() << "\n"
        << cli->standardError().right(4000).toStdString();
    record("frame_128MiB");
    EXPECT_EQ(server.closeCodes.back(), 1009);
    EXPECT_LT(server.streamed(), 32ULL << 20) << "the phone went on reading the payload";
    // 1 GiB announced, nothing after the header.
    ASSERT_TRUE(serveUntil([&] { return server.upgrades() == 2 && server.connected(); }, 40));
    ASSERT_TRUE(serveUntil([&] { return cli->lastState() == kRegistered; }));
    attack();
    server.streamFrame(1ULL << 30, 0);
    ASSERT_TRUE(serveUntil([&] { return server.closeCodes.size() == 2; }));
    record("frame_1GiB_announced");
    EXPECT_EQ(server.closeCodes.back(), 1009);
    EXPECT_FALSE(server.unmaskedFromClient);
}

TEST_F(HostilePeerTest, MaskedFrameFromTheServerIsRefusedWith1002) {
    start({QStringLiteral("register")});
    const QByteArray options = callerRequest("OPTIONS", "masked-options");
    attack();
    // A zero masking key leaves the request readable, so only the mask bit is wrong.
    server.sendRaw(QByteArray("\x81\xFE", 2) + static_cast<char>(options.size() >> 8) +
                   static_cast<char>(options.size() & 0xFF) + QByteArray(4, '\0') + options);
    ASSERT_TRUE(serveUntil([&] { return !server.closeCodes.empty(); }));
    record("masked_frame");
    EXPECT_EQ(server.closeCodes.back(), 1002);
    EXPECT_TRUE(pbx.statusesFor("masked-options").empty()) << "the masked request was answered";
}

TEST_F(HostilePeerTest, NothingFromTheNetworkDrivesOrFloodsTheLog) {
    start({QStringLiteral("register")}, QStringLiteral("ab"));
    // Escape sequences in a reason phrase, an invalid header name of half a megabyte with a bell
    // and a title escape in it, and a server that echoes the short password back.
    attack();
    server.sendText(strayResponse(403, "\x1b[2J\x1b[31mForged\x07", "stray1"));
    server.sendText(callerRequest("OPTIONS", "bad-name", {},
                                  "\x07\x1b]0;pwned" + std::string(1 << 19, 'A') + ": 1\r\n"));
    server.sendText(strayResponse(403, "wrong password ab", "stray2"));
    // The log file is written apart from stderr: wait for the last line in both.
    ASSERT_TRUE(serveUntil([&] {
        const QByteArray err = cli->standardError();
        return err.contains("invalid header name") && err.contains("wrong password") &&
               cli->logFile().contains("wrong password");
    }));
    record("log_injection");
    const QByteArray err = cli->standardError();
    const QByteArray log = cli->logFile();
    for (const QByteArray& text : {err, log}) {
        EXPECT_FALSE(text.contains('\x1b')) << "an escape character reached the log";
        EXPECT_FALSE(text.contains('\x07')) << "a bell reached the log";
        EXPECT_TRUE(text.contains("\\x1B[2J")) << text.right(2000).toStdString();
        EXPECT_TRUE(text.contains("invalid header name '\\x07\\x1B]0;pwnedAAA"));
        EXPECT_FALSE(text.contains("password ab")) << "the password reached the log";
        EXPECT_TRUE(text.contains("wrong password ***"));
        for (const QByteArray& line : text.split('\n'))
            EXPECT_LE(line.size(), 4096) << "a line grew with what the server sent";
    }
    EXPECT_LT(log.size(), 64 * 1024) << "the log grew with the half megabyte the server sent";
}

TEST_F(HostilePeerTest, NotifyFloodIsAnsweredRoundAfterRound) {
    start({QStringLiteral("subscribe"), QStringLiteral("202"), QStringLiteral("--event"),
           QStringLiteral("presence")});
    ASSERT_TRUE(serveUntil([&] { return pbx.subscribe.has_value(); }));
    const std::string callId(pbx.subscribe->callId());
    constexpr int kRounds = 3;
    constexpr int kPerRound = 2000;
    constexpr int kWindow = 200;
    int cseq = 0;
    for (int round = 1; round <= kRounds; ++round) {
        attack();
        const std::size_t before = pbx.statusesFor(callId).size();
        int sent = 0;
        ASSERT_TRUE(serveUntil(
            [&] {
                const auto answered = static_cast<int>(pbx.statusesFor(callId).size() - before);
                for (; sent < kPerRound && sent - answered < kWindow; ++sent)
                    server.sendText(notifyFor(*pbx.subscribe, ++cseq));
                return answered == kPerRound;
            },
            120))
            << "round " << round;
        const auto perSecond = kPerRound * 1000LL / std::max<qint64>(clock.elapsed(), 1);
        std::printf("[hostile] NOTIFY round %d: %d answered, %lld/s, peak RSS %.1f MiB\n", round,
                    kPerRound, static_cast<long long>(perSecond), cli->peakRssKib() / 1024.0);
        RecordProperty("notify_round_" + std::to_string(round) + "_per_s",
                       std::to_string(perSecond));
    }
    const auto& statuses = pbx.statusesFor(callId);
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 200), kRounds * kPerRound);
}

TEST_F(HostilePeerTest, ReconnectsLeaveNothingBehind) {
    start({QStringLiteral("register")});
    attack();
    for (int drop = 1; drop <= 2; ++drop) {
        server.drop();
        ASSERT_TRUE(serveUntil([&] { return server.upgrades() == drop + 1; }, 40));
        ASSERT_TRUE(serveUntil([&] { return cli->lastState() == kRegistered; }));
    }
    record("reconnects");
    // TearDown checks the clean exit: with leak detection on, a leak changes the exit status.
}

} // namespace
} // namespace zadi::hostile
