// The call on the screen as its own object: its quality estimate, when it rings, the texts it
// shows, that a running call changes only itself, and that an ended call goes.

#include "printing/case_name.h"
#include "sip_service_fixture.h"

#include <QCoreApplication>
#include <QPointer>

namespace zadi::app::test {
namespace {

// Empty figures stand for a call nothing has been measured on yet. That row expects level 0 and a
// word of its own, apart from the worst measured row, which is level 1.
struct QualityCase {
    const char* name;
    std::optional<CallFigures> figures;
    int level;
    const char* word;
};

class Quality : public ::testing::TestWithParam<QualityCase> {};

// The extension, the in-call flag and the echo canceller are fixed here so that the rows differ
// only in round trip, jitter and loss. Members not named keep their defaults.
CallFigures measured(qint64 rttMs, qint64 jitterMs, double lossPct) {
    return {.extension = "201",
            .inCall = true,
            .rttMs = rttMs,
            .jitterMs = jitterMs,
            .lossPct = lossPct,
            .echoCanceller = "sound-server"};
}

TEST_P(Quality, ComesFromRoundTripJitterAndLoss) {
    const CallQuality quality = callQuality(GetParam().figures);
    EXPECT_EQ(quality.level, GetParam().level);
    EXPECT_EQ(quality.word, QString::fromUtf8(GetParam().word));
}

// The rows separate the causes. Satellite has the jitter of longDistance and less loss, so its
// drop from 3 to 2 comes from 600 ms against 400 ms. In lossOnly, 6 % loss alone takes a perfect
// line from 4 to 3, and 15 % in lossy goes down to 1 despite a 40 ms round trip.
INSTANTIATE_TEST_SUITE_P(
    Table, Quality,
    ::testing::Values(QualityCase{"notMeasured", std::nullopt, 0, "medindo…"},
                      QualityCase{"loopback", measured(1, 0, 0), 4, "ótima"},
                      QualityCase{"longDistance", measured(400, 30, 1), 3, "boa"},
                      QualityCase{"satellite", measured(600, 30, 0), 2, "regular"},
                      QualityCase{"lossy", measured(40, 5, 15), 1, "ruim"},
                      QualityCase{"lossOnly", measured(0, 0, 6), 3, "boa"}),
    zadi::test::NamedBy<&QualityCase::name>{});

struct RingingCase {
    const char* name;
    sip::CallDirection direction;
    sip::CallState state;
    bool ringing;
};

class Ringing : public ::testing::TestWithParam<RingingCase> {};

// The state is set on the call directly, with no service involved, so the answer rests on
// direction and state alone. Even an incoming call still in None rings, and Accepted ends the
// ringing before Confirmed arrives.
TEST_P(Ringing, IsAnIncomingCallNotAnsweredYet) {
    // Declared before the call that is built with it, so it is destroyed after it.
    platform::ManualClock clock;
    Call call(std::make_shared<FakeCall>("c1", GetParam().direction, "Maria", "sip:203@pbx.test"),
              clock);
    call.setState(GetParam().state);
    EXPECT_EQ(call.ringing(), GetParam().ringing);
}

using sip::CallDirection;
INSTANTIATE_TEST_SUITE_P(
    Table, Ringing,
    ::testing::Values(
        RingingCase{"incomingInitiation", CallDirection::Incoming, CallState::CallInitiation, true},
        RingingCase{"incomingProgress", CallDirection::Incoming, CallState::Progress, true},
        RingingCase{"incomingNone", CallDirection::Incoming, CallState::None, true},
        RingingCase{"incomingAnswering", CallDirection::Incoming, CallState::Accepted, false},
        RingingCase{"incomingConfirmed", CallDirection::Incoming, CallState::Confirmed, false},
        RingingCase{"outgoingProgress", CallDirection::Outgoing, CallState::Progress, false}),
    zadi::test::NamedBy<&RingingCase::name>{});

// 754 s is 12 × 60 + 34, and 3723 s is 3600 + 2 × 60 + 3. Minutes are padded to two digits only
// behind an hour, and a part of a second is cut off, not rounded: 999 ms reads 0:00.
TEST(Durations, ReadAsMinutesOrHours) {
    EXPECT_EQ(Call::formatDuration(7s), "0:07");
    EXPECT_EQ(Call::formatDuration(754s), "12:34");
    EXPECT_EQ(Call::formatDuration(3723s), "1:02:03");
    EXPECT_EQ(Call::formatDuration(999ms), "0:00");
}

// Angle brackets go, and scheme and host may be absent. No address gives no number, which is not
// the same as an empty one.
TEST(Numbers, ComeFromTheUserPartOfAnAddress) {
    EXPECT_EQ(Call::extractNumber(QString("sip:203@pbx.test")), "203");
    EXPECT_EQ(Call::extractNumber(QString("<sip:204@pbx.test>")), "204");
    EXPECT_EQ(Call::extractNumber(QString("<205>")), "205");
    EXPECT_EQ(Call::extractNumber(std::nullopt), std::nullopt);
}

// The duration ticks on the call alone: the service, which every screen follows, stays quiet.
TEST_F(SipServiceTest, ARunningCallChangesOnlyItselfEverySecond) {
    FakeLine& line = registeredLine();
    const auto call = incoming("c1");
    line.reportCall(call, CallState::CallInitiation);
    line.reportCall(call, CallState::Confirmed);
    Call* shown = service->currentCall();
    ASSERT_NE(shown, nullptr);
    int serviceChanges = 0;
    // Connected only after the call is confirmed, so the changes that set the call up are not
    // counted.
    for (auto signal : {&SipService::accountsChanged, &SipService::currentCallChanged,
                        &SipService::settingsChanged, &SipService::consultChanged,
                        &SipService::lampsChanged, &SipService::historyChanged})
        QObject::connect(service.get(), signal, [&] { ++serviceChanges; });
    int ticks = 0;
    QObject::connect(shown, &Call::durationChanged, [&] { ++ticks; });

    // One advance over three seconds must deliver three separate ticks, not a single late one.
    clock.advance(3s);
    EXPECT_EQ(serviceChanges, 0);
    EXPECT_EQ(ticks, 3);
    EXPECT_EQ(shown->statusText(), "0:03");
    EXPECT_EQ(shown->remoteName(), "Maria");
    // The lambdas above refer to this test's counters, so the call ends while those still exist.
    line.reportCall(call, CallState::Ended, sip::Originator::Remote, "BYE");
}

// A hundred calls leave no call object behind once the screens let go of them, and the last
// one's end is still told.
TEST_F(SipServiceTest, AnEndedCallGoes) {
    FakeLine& line = registeredLine();
    // A QPointer turns null when its object is destroyed and does not keep it alive, so it can
    // watch the calls without changing how long they last.
    std::vector<QPointer<Call>> shown;
    for (int i = 0; i < 100; ++i) {
        const auto call = incoming(QStringLiteral("c%1").arg(i));
        line.reportCall(call, CallState::CallInitiation);
        line.reportCall(call, CallState::Confirmed);
        shown.emplace_back(service->currentCall());
        line.reportCall(call, CallState::Ended, sip::Originator::Remote, "BYE");
        EXPECT_EQ(service->currentCall(), nullptr);
    }
    // Objects released with deleteLater wait for an event loop. This delivers those deletions now,
    // and the null receiver means for whatever object they are pending.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(std::all_of(shown.begin(), shown.end(),
                            [](const QPointer<Call>& c) { return c.isNull(); }));
    // The state must still be readable with no call object left to ask.
    EXPECT_EQ(service->callState(), CallState::Ended);
    EXPECT_EQ(service->findChildren<Call*>().size(), 0);
}

} // namespace
} // namespace zadi::app::test
