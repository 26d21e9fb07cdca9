// History: capped at the newest 200, truncated durations, unreadable stored text, clearing,
// its own change signal, and a history file that a crash at any moment leaves readable.

#include "platform/settings_preferences.h"
#include "sip_service_fixture.h"

#include <QFile>
#include <QMetaProperty>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>

namespace zadi::app::test {
namespace {

// Numbers 1000 to 1200 make 201 calls, so the oldest, 1000, drops out. The newest comes first: the
// front is 1200 and the back 1001.
TEST_F(SipServiceTest, TheNewestTwoHundredCallsAreKept) {
    FakeLine& line = registeredLine();
    for (int i = 0; i < 201; ++i) {
        const auto call = outgoing(QString::number(i), QString::number(1000 + i));
        line.reportCall(call, CallState::CallInitiation, sip::Originator::Local);
        line.reportCall(call, CallState::Failed, sip::Originator::Remote, "486 Busy Here");
    }
    ASSERT_EQ(service->history().size(), 200);
    EXPECT_EQ(service->history().front().number, "1200");
    EXPECT_EQ(service->history().back().number, "1001");
    // Loads the history again from the preferences, to see that the stored list holds the 200
    // entries too.
    make();
    loadAndStart();
    EXPECT_EQ(service->history().size(), 200);
}

// The 3 s before Confirmed do not count, and the 456 ms after it are kept without rounding to
// seconds.
TEST_F(SipServiceTest, DurationsAreWholeMillisecondsOfTheAnsweredPart) {
    FakeLine& line = registeredLine();
    const auto call = outgoing("c1");
    line.reportCall(call, CallState::CallInitiation, sip::Originator::Local);
    clock.advance(3s);
    line.reportCall(call, CallState::Confirmed);
    clock.advance(456ms);
    line.reportCall(call, CallState::Ended, sip::Originator::Local);
    EXPECT_EQ(service->history().front().duration, 456ms);
    EXPECT_EQ(service->history().front().direction, CallDirection::Outgoing);
}

// A duration of 4.5 is not a whole number of milliseconds, which makes the text unreadable.
// Loading must not write the empty list back, or the stored text would be lost at every such
// start.
TEST_F(SipServiceTest, AnUnreadableHistoryLoadsEmptyAndStaysStoredUntilReplaced) {
    preferences.setString("call_history", R"([{"durationMs": 4.5}])");
    loadAndStart();
    EXPECT_TRUE(service->history().isEmpty());
    EXPECT_EQ(preferences.getString("call_history"), R"([{"durationMs": 4.5}])");
}

TEST_F(SipServiceTest, ClearingWritesAnEmptyList) {
    FakeLine& line = registeredLine();
    const auto call = outgoing("c1");
    line.reportCall(call, CallState::CallInitiation, sip::Originator::Local);
    line.reportCall(call, CallState::Failed, sip::Originator::Remote, "486 Busy Here");
    wait(service->clearHistory());
    EXPECT_TRUE(service->history().isEmpty());
    EXPECT_EQ(preferences.getString("call_history"), "[]");
}

// A setting keeps its old value when its write fails, but an ended call cannot be repeated, so its
// entry stays in memory.
TEST_F(SipServiceTest, AFailedHistoryWriteKeepsTheEntryInMemory) {
    FakeLine& line = registeredLine();
    preferences.failWrites = true;
    const auto call = outgoing("c1");
    line.reportCall(call, CallState::CallInitiation, sip::Originator::Local);
    line.reportCall(call, CallState::Failed, sip::Originator::Remote, "486 Busy Here");
    EXPECT_EQ(service->history().size(), 1);
}

// The window's history list is rebuilt only when the history changes: lamps and the running
// call's timer, which change many times a second, leave it alone.
TEST_F(SipServiceTest, OnlyHistoryChangesSignalTheHistory) {
    int historySignals = 0;
    QObject::connect(service.get(), &SipService::historyChanged, [&] { ++historySignals; });
    FakeLine& line = registeredLine();
    wait(service->setBlfExts({"202"}));
    // Drops whatever was counted during the setup, so that only the steps below matter.
    historySignals = 0;
    const auto call = outgoing("c1");
    line.reportCall(call, CallState::CallInitiation, sip::Originator::Local);
    line.reportCall(call, CallState::Confirmed);
    line.reportNotify("<presence entity=\"sip:202@pbx.test\"><note>On the phone</note></presence>");
    // Lets the running call's duration change from 0:00 to 0:03 without a history signal.
    clock.advance(3s);
    EXPECT_EQ(historySignals, 0);
    line.reportCall(call, CallState::Ended, sip::Originator::Local);
    EXPECT_EQ(historySignals, 1);
    wait(service->clearHistory());
    EXPECT_EQ(historySignals, 2);
    // Bindings to the property follow its notify signal. If the property named a broader one, the
    // list would be rebuilt too often even with the counts above right.
    const QMetaProperty history = SipService::staticMetaObject.property(
        SipService::staticMetaObject.indexOfProperty("history"));
    EXPECT_EQ(history.notifySignal().name(), "historyChanged");
}

// The rounds share one file, so each writer after the first starts from what the previous kill
// left behind.
TEST(HistoryFile, AKillAtAnyMomentLeavesAReadableHistory) {
    QTemporaryDir dir;
    const QString ini = dir.filePath("Zadi.ini");
    for (int round = 0; round < 15; ++round) {
        QProcess writer;
        writer.setStandardErrorFile(QProcess::nullDevice());
        writer.start(QStringLiteral(ZADI_HISTORY_WRITER), {ini});
        // The writer's first output marks the start of the delay; without this wait the early
        // kills could hit a process that is still loading.
        ASSERT_TRUE(writer.waitForReadyRead(60000)) << "the writer did not start, round " << round;
        // Spread the kills over the writer's first moments of writing: 0 to 56 ms.
        QThread::msleep(static_cast<unsigned long>(round * 4));
        ::kill(static_cast<pid_t>(writer.processId()), SIGKILL);
        // SIGKILL cannot be caught, so the writer has no chance to tidy up. Waiting here makes
        // sure it is gone before the file is read.
        writer.waitForFinished();
        const platform::SettingsPreferences stored(ini);
        const auto text = stored.getString("call_history");
        // No value is fine if the kill came before the first write. If the raw bytes do hold the
        // key, though, the file was damaged and the round fails.
        if (!text) {
            QFile raw(ini);
            raw.open(QIODevice::ReadOnly);
            EXPECT_FALSE(raw.readAll().contains("call_history")) << "unreadable, round " << round;
            continue;
        }
        EXPECT_NO_THROW(CallLogEntry::decodeList(*text)) << "round " << round;
        EXPECT_LE(CallLogEntry::decodeList(*text).size(), 200);
    }
}

} // namespace
} // namespace zadi::app::test
