// Heartbeats on the manual clock against the simulated gateway, and the call figures read from
// media statistics.

#include "remote_config_fixture.h"

#include "app/services/central/presence_service.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace std::chrono_literals;
using nlohmann::ordered_json;
using zadi::app::CallFigures;
using zadi::app::PresenceService;
using zadi::app::StatsReport;
using zadi::test::CentralSim;
using zadi::test::Handlers;

namespace {

using Reports = std::vector<StatsReport>;

// The coroutine reaches `reports` through the lambda object, not through a copy in its own frame,
// so the source has to exist until co_return has run. QCoro tasks start at once and this one never
// suspends, so that happens within the call itself.
PresenceService::StatsSource statsOf(Reports reports) {
    return [reports]() -> QCoro::Task<Reports> { co_return reports; };
}

// The example call: a succeeded pair of 42.5 ms and an inbound stream with 5 of 1000 lost.
const Reports exampleCall = {
    {"candidate-pair", {{"state", "succeeded"}, {"currentRoundTripTime", 0.0425}}},
    {"inbound-rtp", {{"jitter", 0.0031}, {"packetsLost", 5}, {"packetsReceived", 995}}},
    {"media-source", {{"echoCanceller", "engine"}}}};

// PresenceService is used through static functions, so its state is shared by the tests in this
// program. The fixture lends it the clock and the configuration for the length of one test and
// takes them back afterwards.
class PresenceTest : public zadi::test::RemoteConfigTest {
protected:
    void SetUp() override {
        RemoteConfigTest::SetUp();
        // The audio devices are handed over as JSON text and reappear under "audio" in the
        // heartbeat. The last member, the sender, stays empty here, so heartbeats really go to the
        // simulated gateway.
        PresenceService::configure(
            {&clock(), &config(), [] { return std::string(R"({"inputs":[]})"); }, {}});
    }
    void TearDown() override {
        // Must come before the base class tears down, because the service was given pointers to
        // its clock and configuration.
        PresenceService::configure({});
        RemoteConfigTest::TearDown();
    }

    // The bodies of the heartbeats received so far.
    std::vector<ordered_json> beats() {
        std::vector<ordered_json> bodies;
        for (const auto& request : sim().requests("/presence"))
            bodies.push_back(ordered_json::parse(request["body"].toString().toStdString()));
        return bodies;
    }
    // The count is the total the gateway has recorded, not the number of new heartbeats.
    // ASSERT_TRUE leaves only this helper on failure; the calling test goes on.
    void waitForBeats(int count) { ASSERT_TRUE(sim().waitForRequests("/presence", count)); }
    // Lets running heartbeats finish.
    void settle() { zadi::test::spinFor(150ms); }
};

TEST_F(PresenceTest, StartBeatsAtOnceOnlyForANewHostAndThenEveryMinute) {
    PresenceService::start("201", sim().host());
    waitForBeats(1);
    // Three calls that must send nothing: a pair that is already live, an empty extension and an
    // empty host.
    PresenceService::start("201", sim().host());
    PresenceService::start("", sim().host());
    PresenceService::start("202", "");
    // This waits in real time while the manual clock stands still, so the minute timer cannot fire
    // in between.
    settle();
    EXPECT_EQ(beats().size(), 1u);

    PresenceService::start("202", sim().host());
    waitForBeats(2);
    // Only the heartbeat timer is left once both requests went out.
    ASSERT_TRUE(zadi::test::spinUntil([&] { return clock().pendingTimers() == 1; }));

    clock().advance(60s);
    // One tick sends a heartbeat for each live extension, in the order they were started: 2 from
    // the starts and 2 from the round make 4.
    waitForBeats(4);
    settle();
    const auto bodies = beats();
    ASSERT_EQ(bodies.size(), 4u);
    EXPECT_EQ(bodies[2]["extension"], "201");
    EXPECT_EQ(bodies[3]["extension"], "202");
    EXPECT_EQ(bodies[0]["audio"].dump(), R"({"inputs":[]})");

    // The same extension on another server moves there with one heartbeat at once.
    const QString other = sim().command({{"cmd", "closed_host"}})["host"].toString();
    PresenceService::start("201", other);
    settle();
    // The entry is changed in place: 201 stays first in the list and only its host is new.
    EXPECT_EQ(PresenceService::live()[0].second, other);
    EXPECT_EQ(log().lines.size(), 1u); // the heartbeat to the closed host failed

    // The timer is shared by the extensions, so stopping one of two leaves it running and only the
    // last stop cancels it.
    PresenceService::stop("201");
    EXPECT_TRUE(PresenceService::heartbeatRunning());
    PresenceService::stop("202");
    EXPECT_FALSE(PresenceService::heartbeatRunning());
    EXPECT_EQ(clock().pendingTimers(), 0u);
    clock().advance(120s);
    settle();
    // Still 4: the heartbeat to the closed host never reached this gateway, and the 120 s after
    // the last stop brought no round.
    EXPECT_EQ(beats().size(), 4u);
}

TEST_F(PresenceTest, StopAllCancelsTheTimerAtOnce) {
    PresenceService::start("201", sim().host());
    PresenceService::start("202", sim().host());
    waitForBeats(2);
    PresenceService::stopAll();
    EXPECT_FALSE(PresenceService::heartbeatRunning());
    EXPECT_TRUE(PresenceService::live().empty());
    // A timer that was still pending would fire exactly here and raise the count above 2.
    clock().advance(60s);
    settle();
    EXPECT_EQ(beats().size(), 2u);
}

// A gateway that takes 90 s per heartbeat: the next minute's round does not start while the last
// one is under way, so the phone never has more than one timed heartbeat waiting on it.
TEST_F(PresenceTest, ASlowRoundIsNotDoubledByTheNextMinute) {
    int sent = 0;
    // The sender replaces the network: it counts as soon as it is called and answers 90 s later on
    // the manual clock, so the order of heartbeats can be followed without a server.
    PresenceService::configure(
        {&clock(), &config(), {}, [&](zadi::app::PresenceBeat) {
             ++sent;
             // The clock is passed as a parameter because this inner lambda is a temporary that is
             // gone once the statement ends, while the coroutine is still asleep. Parameters live
             // in the coroutine's frame; captures would be read from the destroyed lambda.
             return [](zadi::platform::Clock& slow) -> QCoro::Task<zadi::app::JsonReply> {
                 co_await slow.sleep(90s);
                 co_return zadi::app::JsonReply{};
             }(clock());
         }});
    PresenceService::start("201", "gw.test");
    PresenceService::start("202", "gw.test");
    EXPECT_EQ(sent, 2); // at once, for each new extension
    clock().advance(60s);
    EXPECT_EQ(sent, 3); // the round begins with 201
    clock().advance(60s);
    // The heartbeat of 201 sent at 60 s is answered only at 150 s, so the tick at 120 s finds its
    // round unfinished and sends nothing.
    EXPECT_EQ(sent, 3) << "a second round began while the first was waiting";
    clock().advance(30s);
    EXPECT_EQ(sent, 4); // the first round goes on with 202 and ends at 240 s
    clock().advance(150s);
    EXPECT_EQ(sent, 5); // the round of 300 s
    PresenceService::stopAll();
    // The sleeping senders refer to the fixture's clock, so they are run to their end before it is
    // destroyed; 300 s is well beyond the 90 s each of them takes.
    clock().advance(300s); // the heartbeats under way end
}

// "rtt_ms" is the duration of the previous answered heartbeat of the extension.
TEST_F(PresenceTest, RoundTripComesFromThePreviousAnsweredHeartbeat) {
    sim().script("/presence", {{"hang", true}, {"json", QJsonObject{{"auth", "none"}}}});
    PresenceService::start("201", sim().host());
    waitForBeats(1);
    zadi::test::spinFor(100ms);
    // The reply is held by "hang" while the manual clock moves, which makes the measured duration
    // exactly 250 ms, however long the real exchange takes.
    clock().advance(250ms);
    sim().command({{"cmd", "release"}});
    settle();

    // Forgets the first heartbeat, so bodies[0] below is the one that fails and bodies[1] the one
    // after it.
    sim().command({{"cmd", "reset"}});
    sim().script("/presence", {{"hang", true}, {"status", 503}, {"body", "{}"}});
    zadi::test::wait([&]() -> QCoro::Task<void> {
        // The heartbeat is started but not awaited yet. Awaiting it here would block on the held
        // reply, and nobody would be left to advance the clock and release it.
        auto beat = PresenceService::beat("201", sim().host());
        zadi::test::spinFor(150ms);
        clock().advance(90ms);
        sim().command({{"cmd", "release"}});
        co_await std::move(beat);
    }());
    zadi::test::wait(PresenceService::beat("201", sim().host()));

    const auto bodies = beats();
    ASSERT_EQ(bodies.size(), 2u);
    EXPECT_EQ(bodies[0]["rtt_ms"], 250); // measured on the first heartbeat
    // The 90 ms of the heartbeat answered with 503 appear nowhere: a failed exchange must not
    // replace the last good measurement.
    EXPECT_EQ(bodies[1]["rtt_ms"], 250); // the failed one left it as it was
}

TEST_F(PresenceTest, FirstHeartbeatCarriesNoCallAndNoRoundTrip) {
    PresenceService::start("201", sim().host());
    waitForBeats(1);
    settle();
    const auto body = beats()[0];
    EXPECT_EQ(body["rtt_ms"], 0);
    EXPECT_EQ(body["in_call"], false);
    EXPECT_EQ(body["call_rtt_ms"], 0);
    EXPECT_EQ(body["jitter_ms"], 0);
    // Compared as text, because the JSON library treats 0 and 0.0 as equal; this checks that the
    // loss is written as a decimal number even when it is zero.
    EXPECT_EQ(body["loss_pct"].dump(), "0.0");
    EXPECT_EQ(body["device_id"], config().deviceId().toStdString());
    // Stands for no settings applied so far.
    EXPECT_EQ(body["applied_settings_version"], -1);
    EXPECT_EQ(PresenceService::callFigures(), CallFigures{});
}

TEST_F(PresenceTest, CallFiguresReachOnlyTheCallsExtensionAndSurviveTheCall) {
    PresenceService::start("201", sim().host());
    PresenceService::start("202", sim().host());
    waitForBeats(2);
    settle();
    // Drops the two heartbeats sent by start(), so the indexes below begin with the round of
    // beatAll().
    sim().command({{"cmd", "clear"}});

    zadi::test::wait(PresenceService::sampleCall(statsOf(exampleCall), "201"));
    // Seconds become whole milliseconds: 0.0425 s is 42.5 ms and rounds to 43, 0.0031 s is 3.1 ms
    // and rounds to 3. The loss is 5 / (5 + 995) = 0.5 %.
    EXPECT_EQ(PresenceService::callFigures(), (CallFigures{"201", true, 43, 3, 0.5, "engine"}));
    zadi::test::wait(PresenceService::beatAll());
    // Ends the call and sends one more heartbeat, for the call's extension alone: 2 from the round
    // and this one make 3.
    zadi::test::wait(PresenceService::flushCall());

    const auto bodies = beats();
    ASSERT_EQ(bodies.size(), 3u);
    EXPECT_EQ(bodies[0]["extension"], "201");
    EXPECT_EQ(bodies[0]["in_call"], true);
    EXPECT_EQ(bodies[0]["call_rtt_ms"], 43);
    EXPECT_EQ(bodies[0]["jitter_ms"], 3);
    EXPECT_EQ(bodies[0]["loss_pct"], 0.5);
    EXPECT_EQ(bodies[0]["echo_canceller"], "engine");
    EXPECT_EQ(bodies[1]["extension"], "202");
    EXPECT_EQ(bodies[1]["in_call"], false);
    EXPECT_EQ(bodies[1]["call_rtt_ms"], 0);
    EXPECT_EQ(bodies[1]["loss_pct"].dump(), "0.0");
    // The key is left out altogether rather than sent empty when the extension has no call.
    EXPECT_FALSE(bodies[1].contains("echo_canceller"));
    // The call's last heartbeat: no longer in the call, still its figures.
    EXPECT_EQ(bodies[2]["extension"], "201");
    EXPECT_EQ(bodies[2]["in_call"], false);
    EXPECT_EQ(bodies[2]["call_rtt_ms"], 43);

    PresenceService::stop("201");
    // Stopping the call's extension only detaches the figures from it; the values themselves
    // remain readable.
    EXPECT_EQ(PresenceService::callFigures().extension, "");
    EXPECT_EQ(PresenceService::callFigures().rttMs, 43);
}

TEST_F(PresenceTest, HeartbeatRepliesReachRemoteConfigOnlyWhilePaired) {
    Handlers handlers;
    handlers.attach(config());
    const QJsonObject desired{
        {"auth", "ok"}, {"settings_version", 3}, {"settings", QJsonObject{{"dnd", true}}}};
    sim().script("/presence", {{"json", desired}});
    zadi::test::wait(PresenceService::beat("201", sim().host()));
    // The reply says "ok" and carries version 3, but without a pairing its settings are not
    // applied.
    EXPECT_EQ(config().appliedSettingsVersion(), -1);

    pair("tok-1", {{"settings_version", 3}, {"settings", QJsonObject{{"dnd", true}}}});
    ASSERT_EQ(config().appliedSettingsVersion(), 3);
    sim().command({{"cmd", "desired"},
                   {"device_id", config().deviceId()},
                   {"desired", QJsonObject{{"settings_version", 4},
                                           {"settings", QJsonObject{{"dnd", false}}}}}});
    zadi::test::wait(PresenceService::beat("201", sim().host()));
    EXPECT_EQ(config().appliedSettingsVersion(), 4);
    const auto last = sim().requests("/presence").last();
    EXPECT_EQ(CentralSim::header(last, "X-Device-Token"), "tok-1");
    const auto body = ordered_json::parse(last["body"].toString().toStdString());
    // The body was built before the reply brought version 4, so this heartbeat still reports 3,
    // the version in force when it was sent.
    EXPECT_EQ(body["applied_settings_version"], 3);

    // Support revokes the device: the next heartbeat reply forgets the token.
    sim().command({{"cmd", "revoke"}, {"device_id", config().deviceId()}});
    zadi::test::wait(PresenceService::beat("201", sim().host()));
    EXPECT_EQ(config().token(), "");
}

struct StatsCase {
    const char* name;
    Reports reports;
    CallFigures expected; // starting from 201 with {7 ms, 8 ms, 9 %, sound server}
};

// Starts every case from a first sample of 201: {7 ms, 8 ms, 9 %, sound server}.
class SampleCallBase : public testing::Test {
protected:
    void SetUp() override {
        zadi::platform::DebugLog::setSink(log_);
        PresenceService::configure({});
        // The starting values 7, 8 and 9 (9 lost of 9 + 91) differ from each other and from zero,
        // so a case shows for each figure whether it was kept, replaced or cleared. The cases then
        // sample 202, so the change of extension is visible even when no report is usable.
        zadi::test::wait(PresenceService::sampleCall(
            statsOf(
                {{"remote-inbound-rtp", {{"roundTripTime", 0.007}}},
                 {"inbound-rtp", {{"jitter", 0.008}, {"packetsLost", 9}, {"packetsReceived", 91}}},
                 {"media-source", {{"echoCanceller", "sound-server"}}}}),
            "201"));
    }
    void TearDown() override {
        PresenceService::configure({});
        zadi::platform::DebugLog::setSink(nullptr);
    }
    std::shared_ptr<zadi::platform::MemoryLogSink> log_ =
        std::make_shared<zadi::platform::MemoryLogSink>();
};

// The parameter is added in a class of its own so that the plain test of failures can share the
// same starting point.
class SampleCallTest : public SampleCallBase, public testing::WithParamInterface<StatsCase> {};

TEST_P(SampleCallTest, ReadsTheReports) {
    zadi::test::wait(PresenceService::sampleCall(statsOf(GetParam().reports), "202"));
    EXPECT_EQ(PresenceService::callFigures(), GetParam().expected);
    // Unusable values within a report, such as the text "fast", are skipped silently; they are not
    // failures.
    EXPECT_TRUE(log_->lines.empty());
}

// Each figure is replaced on its own. In LaterInboundReplacesEarlier the jitter of 20 ms stays
// from the first stream while the loss becomes 0 / 10 = 0 % from the second. A succeeded pair
// beats the remote report in either order, giving 50 and not 120. NumbersAsText trims " 0.0305 "
// to 30.5 ms, rounded to 31, and finds 1 / (1 + 3) = 25 %. HalvesRoundAwayFromZero turns -2.5 into
// -3 and 1.5 into 2.
INSTANTIATE_TEST_SUITE_P(
    Reports, SampleCallTest,
    testing::Values(
        StatsCase{"Example", exampleCall, {"202", true, 43, 3, 0.5, "engine"}},
        StatsCase{"RemoteInboundOnly",
                  {{"remote-inbound-rtp", {{"roundTripTime", 0.12}}}},
                  {"202", true, 120, 8, 9.0, "sound-server"}},
        StatsCase{"LaterSucceededPairWins",
                  {{"remote-inbound-rtp", {{"roundTripTime", 0.12}}},
                   {"candidate-pair", {{"state", "succeeded"}, {"currentRoundTripTime", 0.05}}}},
                  {"202", true, 50, 8, 9.0, "sound-server"}},
        StatsCase{"PairFirstThenRemoteInboundIgnored",
                  {{"candidate-pair", {{"state", "succeeded"}, {"currentRoundTripTime", 0.05}}},
                   {"remote-inbound-rtp", {{"roundTripTime", 0.12}}}},
                  {"202", true, 50, 8, 9.0, "sound-server"}},
        StatsCase{"UnfinishedPairIgnored",
                  {{"candidate-pair", {{"state", "in-progress"}, {"currentRoundTripTime", 0.05}}},
                   {"candidate-pair", {{"currentRoundTripTime", 0.06}}}},
                  {"202", true, 7, 8, 9.0, "sound-server"}},
        StatsCase{"NumbersAsText",
                  {{"remote-inbound-rtp", {{"roundTripTime", " 0.0305 "}}},
                   {"inbound-rtp",
                    {{"jitter", "0.002"}, {"packetsLost", "1"}, {"packetsReceived", "3"}}}},
                  {"202", true, 31, 2, 25.0, "sound-server"}},
        StatsCase{"TextThatIsNoNumberCountsAsAbsent",
                  {{"remote-inbound-rtp", {{"roundTripTime", "fast"}}},
                   {"inbound-rtp",
                    {{"jitter", "n/a"}, {"packetsLost", QVariant()}, {"packetsReceived", true}}}},
                  {"202", true, 7, 8, 9.0, "sound-server"}},
        StatsCase{"NothingCountedLeavesTheLoss",
                  {{"inbound-rtp", {{"packetsLost", 0}, {"packetsReceived", 0}}}},
                  {"202", true, 7, 8, 9.0, "sound-server"}},
        StatsCase{
            "LaterInboundReplacesEarlier",
            {{"inbound-rtp", {{"jitter", 0.02}, {"packetsLost", 50}, {"packetsReceived", 50}}},
             {"inbound-rtp", {{"packetsLost", 0}, {"packetsReceived", 10}}}},
            {"202", true, 7, 20, 0.0, "sound-server"}},
        StatsCase{"HalvesRoundAwayFromZero",
                  {{"remote-inbound-rtp", {{"roundTripTime", -0.0025}}},
                   {"inbound-rtp", {{"jitter", 0.0015}}}},
                  {"202", true, -3, 2, 9.0, "sound-server"}},
        StatsCase{"EmptyCancellerIgnored",
                  {{"media-source", {{"echoCanceller", ""}}}},
                  {"202", true, 7, 8, 9.0, "sound-server"}},
        StatsCase{"OtherTypesIgnored",
                  {{"outbound-rtp", {{"jitter", 1}, {"roundTripTime", 1}}}},
                  {"202", true, 7, 8, 9.0, "sound-server"}}),
    zadi::test::CaseName());

TEST_F(SampleCallBase, FailuresAreLoggedAndKeepWhatWasSetBefore) {
    // An empty source ends the sample before anything is changed, extension included, and logs
    // nothing.
    zadi::test::wait(PresenceService::sampleCall({}, "202"));
    EXPECT_EQ(PresenceService::callFigures().extension, "201");

    zadi::test::wait(PresenceService::sampleCall(
        []() -> QCoro::Task<Reports> {
            // The co_return after the throw is never reached, but it makes the lambda a coroutine:
            // the exception is stored in the task and appears when the task is awaited, not when
            // the source is called.
            throw std::runtime_error("sem conexão de mídia");
            co_return Reports{};
        },
        "202"));
    EXPECT_EQ(PresenceService::callFigures(),
              (CallFigures{"201", true, 7, 8, 9.0, "sound-server"}));

    zadi::test::wait(
        PresenceService::sampleCall(statsOf({{"remote-inbound-rtp", {{"roundTripTime", "NaN"}}},
                                             {"inbound-rtp", {{"jitter", 0.05}}}}),
                                    "202"));
    // "NaN" does parse as a number, unlike "fast", and fails only when it is turned into
    // milliseconds. By then the extension is already 202, but the reports after it are not read:
    // the jitter stays 8 instead of becoming 50.
    EXPECT_EQ(PresenceService::callFigures(),
              (CallFigures{"202", true, 7, 8, 9.0, "sound-server"}));

    // One line each for the throwing source and for the NaN. ASSERT_EQ stops here on a mismatch,
    // since the indexes below need both lines.
    ASSERT_EQ(log_->lines.size(), 2u);
    EXPECT_EQ(log_->lines[0], "getStats falhou: sem conexão de mídia");
    EXPECT_TRUE(log_->lines[1].startsWith("getStats falhou: "));
}

} // namespace
