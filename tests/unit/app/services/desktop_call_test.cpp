// The incoming-call announcement on the desktop: the window brought forward once, the native
// ringtone or the fallback player, and stops that overtake a starting ringtone.

#include "audio_fixture.h"

#include "app/services/audio/desktop_call.h"
#include "app/services/audio/fallback_player.h"
#include "doubles/fake_window_manager.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace std::chrono_literals;
using zadi::app::DesktopCall;

namespace zadi::test {
namespace {

// A fallback player that records what it is asked and can hold a start back or fail it.
class RecordingPlayer final : public app::FallbackPlayer {
public:
    explicit RecordingPlayer(platform::Clock& clock)
        : clock_(clock) {}
    void setLooping(bool looping) override { calls << (looping ? "loop" : "once"); }
    // The path is taken by value so that it lives in the coroutine's frame through the suspension.
    // The request is recorded before any waiting, and `playing` turns true only if the start was
    // released and did not fail.
    QCoro::Task<void> play(QString path) override {
        calls << "play:" + path;
        // The wait is on the manual clock, so clearing `hold` is not enough: the clock must also
        // move for the loop to look again. release() does both.
        while (hold)
            co_await clock_.sleep(10ms);
        if (!failure.isEmpty())
            throw std::runtime_error(failure.toStdString());
        playing = true;
    }
    // Does not cancel a play() that is still held back. That one sets `playing` when it resumes,
    // so a test can tell whether DesktopCall stops it a second time.
    QCoro::Task<void> stop() override {
        calls << "stop";
        playing = false;
        co_return;
    }

    QStringList calls;
    bool playing = false;
    bool hold = false;
    QString failure;

private:
    platform::Clock& clock_;
};

// Connects DesktopCall, whose configuration is static, to a recording window, a recording player
// and a scripted host ringtone. A test can hold back either ringtone's start, let a stop overtake
// it, and then check that nothing is left ringing.
class DesktopCallTest : public AudioTest {
protected:
    void SetUp() override {
        // Comes first, because it scripts the device list that init() below relies on and starts
        // capturing the log.
        AudioTest::SetUp();
        // Stored before init(), so the manager comes up with the headset as ringer and "ringStart"
        // must carry its id.
        preferences_.setString(QStringLiteral("audio_ringer"), QStringLiteral("usb_headset"));
        wait(devices_.init());
        // The host: its ringtone plays from the moment it answers true until "ringStop".
        channel_.handle(QStringLiteral("ringStart"), [this](QVariant) -> QCoro::Task<QVariant> {
            while (holdNative)
                co_await clock_.sleep(10ms);
            // Set when the held call resumes, not when it arrives. A "ringStop" handled in between
            // therefore does not prevent the ringtone, just as with a host that finishes starting
            // late.
            nativeRinging = nativeAnswer.toBool();
            // A copy: QCoro moves from an lvalue given to co_return.
            co_return QVariant(nativeAnswer);
        });
        channel_.handle(QStringLiteral("ringStop"), [this](QVariant) -> QCoro::Task<QVariant> {
            nativeRinging = false;
            co_return QVariant();
        });
        DesktopCall::configure({&window_, &devices_, &player_});
    }
    void TearDown() override {
        // DesktopCall has pointers to this fixture's members, so they are withdrawn before the
        // members are destroyed.
        DesktopCall::configure({});
        AudioTest::TearDown();
    }

    std::size_t count(const char* method) const {
        return channel_.callsOf(QString::fromLatin1(method)).size();
    }
    // Lets held replies go and runs what they resume.
    void release() {
        // The flags are cleared before the clock moves, or the loops would find them still set and
        // go back to sleep. One 10 ms step is enough, since both loops sleep for 10 ms at a time.
        holdNative = false;
        player_.hold = false;
        clock_.advance(10ms);
    }
    // The tests about overtaking stops ask for silence from both sources, as either could be the
    // one left on.
    bool anythingRinging() const { return nativeRinging || player_.playing; }

    platform::FakeWindowManager window_;
    RecordingPlayer player_{clock_};
    QVariant nativeAnswer = true;
    bool holdNative = false;
    bool nativeRinging = false;
};

// What raising a window that is not minimised looks like. It is put on top and released at once,
// so it comes forward without staying pinned.
const QStringList raised{"isMinimized", "show", "focus", "alwaysOnTop:true", "alwaysOnTop:false"};

TEST_F(DesktopCallTest, TwoNoticesOfOneCallRaiseAndRingOnce) {
    wait(DesktopCall::onIncoming());
    wait(DesktopCall::onIncoming()); // initiation, then progress
    EXPECT_EQ(window_.calls, raised);
    EXPECT_EQ(count("ringStart"), 1u);
    // The ringtone goes to the chosen ringer, not to the "speakers" the host reports as its
    // default.
    EXPECT_EQ(lastArguments(QStringLiteral("ringStart")).value("deviceId"), "usb_headset");
    EXPECT_TRUE(nativeRinging);
    EXPECT_TRUE(player_.calls.isEmpty());
    EXPECT_TRUE(DesktopCall::ringing());

    wait(DesktopCall::stop());
    EXPECT_FALSE(DesktopCall::ringing());
    EXPECT_FALSE(anythingRinging());
    EXPECT_EQ(player_.calls, QStringList{"stop"}) << "stopped whether it was used or not";
}

TEST_F(DesktopCallTest, AMinimisedWindowIsRestoredAndLeftAnOrdinaryWindow) {
    window_.minimized = true;
    wait(DesktopCall::onIncoming());
    EXPECT_EQ(window_.calls, (QStringList{"isMinimized", "restore", "show", "focus",
                                          "alwaysOnTop:true", "alwaysOnTop:false"}));
    EXPECT_FALSE(window_.minimized);
    EXPECT_FALSE(window_.alwaysOnTop);
}

TEST_F(DesktopCallTest, WithoutWindowControlTheCallStillRings) {
    window_.failing = true;
    wait(DesktopCall::initWindow());
    wait(DesktopCall::onIncoming());
    // The first failing window call ends the raising: show and focus are not tried. The ringtone
    // starts all the same, and nothing is logged.
    EXPECT_EQ(window_.calls, (QStringList{"init", "isMinimized"}));
    EXPECT_TRUE(nativeRinging);
    EXPECT_TRUE(logLines().isEmpty());
}

// A way for the host not to ring: `script` sets it up on the channel, and `log` is exactly what
// the program should write about it.
struct NativeCase {
    std::string name;
    std::function<void(host::FakeMethodChannel&)> script;
    QStringList log;
};

class FallbackTest : public DesktopCallTest, public testing::WithParamInterface<NativeCase> {};

TEST_P(FallbackTest, LoopsThePackagedRingtoneUntilStopped) {
    // Changes only the answer to "ringStart"; "ringStop" keeps the handler from SetUp().
    GetParam().script(channel_);
    wait(DesktopCall::onIncoming());
    // Looping has to be set before play(), so the order of the two calls is part of the check.
    EXPECT_EQ(player_.calls, (QStringList{"loop", "play:" + ringtone_}));
    EXPECT_TRUE(player_.playing);
    EXPECT_EQ(logLines(), GetParam().log);

    wait(DesktopCall::stop());
    EXPECT_FALSE(player_.playing);
    EXPECT_EQ(count("ringStop"), 1u);
}

// A false or null answer is an ordinary "cannot ring" and leaves no log line. Only a failing
// channel is logged, and its error text is carried into the line.
INSTANTIATE_TEST_SUITE_P(
    NativeUnavailable, FallbackTest,
    testing::Values(NativeCase{"answersFalse",
                               [](host::FakeMethodChannel& c) {
                                   c.reply(QStringLiteral("ringStart"), false);
                               },
                               {}},
                    NativeCase{"answersNull",
                               [](host::FakeMethodChannel& c) {
                                   c.reply(QStringLiteral("ringStart"), QVariant());
                               },
                               {}},
                    NativeCase{"channelFails",
                               [](host::FakeMethodChannel& c) {
                                   c.fail(QStringLiteral("ringStart"),
                                          QStringLiteral("not_implemented"),
                                          QStringLiteral("método desconhecido: ringStart"));
                               },
                               {"audio: campainha falhou: método desconhecido: ringStart"}}),
    CaseName());

TEST_F(DesktopCallTest, AFallbackThatCannotPlayIsLoggedAndTheCallGoesOn) {
    nativeAnswer = false;
    player_.failure = QStringLiteral("sem saída de som");
    wait(DesktopCall::onIncoming());
    EXPECT_EQ(logLines(), QStringList{"DesktopCall ring falhou: sem saída de som"});
    // The announcement still counts as ringing although no sound plays, so the later stop() goes
    // its normal way.
    EXPECT_TRUE(DesktopCall::ringing());
    wait(DesktopCall::stop());
    EXPECT_FALSE(anythingRinging());
}

TEST_F(DesktopCallTest, AStopWhileTheNativeRingtoneStartsLeavesNothingRinging) {
    // Each answer has its own danger after a stop: with true the host's late ringtone must be
    // stopped again, with false the fallback must not be started.
    for (const QVariant& answer : {QVariant(true), QVariant(false)}) {
        nativeAnswer = answer;
        holdNative = true;
        auto announcing = DesktopCall::onIncoming();
        // Finishes while "ringStart" is still unanswered, so its "ringStop" comes too early to
        // silence a ringtone that starts on release. The resumed announcement has to notice that
        // it was overtaken.
        wait(DesktopCall::stop());
        release(); // the host started the ringtone after all
        wait(std::move(announcing));
        EXPECT_FALSE(anythingRinging()) << answer.toBool();
        EXPECT_TRUE(player_.calls.filter("play").isEmpty()) << "no fallback after a stop";
    }
    EXPECT_TRUE(logLines().isEmpty());
}

TEST_F(DesktopCallTest, AStopWhileTheWindowIsRaisedStartsNoRingtone) {
    // Calls stop() from inside the announcement, after the window got the focus and before any
    // ringtone was requested, so "ringStart" must never be sent.
    window_.onCall = [](const QString& call) {
        if (call == "focus")
            DesktopCall::stop();
    };
    wait(DesktopCall::onIncoming());
    EXPECT_EQ(count("ringStart"), 0u);
    EXPECT_FALSE(anythingRinging());
    EXPECT_FALSE(DesktopCall::ringing());
}

TEST_F(DesktopCallTest, AStopWhileTheFallbackStartsStopsItOnceItPlays) {
    nativeAnswer = false;
    player_.hold = true;
    auto announcing = DesktopCall::onIncoming();
    wait(DesktopCall::stop());
    release();
    wait(std::move(announcing));
    EXPECT_FALSE(player_.playing);
    // The first "stop" comes from stop() while play() is held back and has no lasting effect. The
    // second comes from the announcement itself, once play() has returned and `playing` is true.
    EXPECT_EQ(player_.calls, (QStringList{"loop", "play:" + ringtone_, "stop", "stop"}));
}

TEST_F(DesktopCallTest, AnOvertakenAnnouncementLeavesTheNextCallsRingtoneAlone) {
    holdNative = true;
    auto first = DesktopCall::onIncoming();
    wait(DesktopCall::stop()); // the first caller gave up
    auto second = DesktopCall::onIncoming();
    // Lets both held "ringStart" calls answer, so the overtaken announcement resumes while the
    // second call is already ringing.
    release();
    wait(std::move(first));
    wait(std::move(second));
    EXPECT_TRUE(DesktopCall::ringing());
    EXPECT_TRUE(nativeRinging);
    // The one "ringStop" is that of stop(). Another from the first announcement would silence the
    // second call.
    EXPECT_EQ(count("ringStop"), 1u);
}

TEST_F(DesktopCallTest, AStopWhileIdleSendsTheStopsAgain) {
    wait(DesktopCall::stop());
    // Stopping does not depend on the ringing state, so a ringtone that DesktopCall no longer
    // knows about is silenced too.
    EXPECT_EQ(count("ringStop"), 1u);
    EXPECT_EQ(player_.calls, QStringList{"stop"});
    EXPECT_TRUE(window_.calls.isEmpty());
}

} // namespace
} // namespace zadi::test
