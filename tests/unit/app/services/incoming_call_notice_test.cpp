// The desktop notification of an incoming call against a notification server on the test's
// private session bus.

#include "fake_notification_server.h"

#include "app/services/audio/incoming_call_notice.h"
#include "platform/debug_log.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using zadi::app::IncomingCallNotice;

namespace zadi::test {
namespace {

// Runs the event loop until `condition` holds; false when it never did.
bool eventually(const std::function<bool()>& condition) {
    // qWaitFor processes events between checks, which is what lets D-Bus replies and signals
    // arrive here. It returns as soon as the condition holds, so the 10000 ms are spent only when
    // a test fails.
    return QTest::qWaitFor(condition, 10000);
}

// Members are built in the order they are declared and destroyed in reverse: the server exists
// before the notice and outlives it, and the spies need the notice they watch. A new member that
// talks to the server belongs below it.
class IncomingCallNoticeTest : public testing::Test {
protected:
    void SetUp() override { platform::DebugLog::setSink(log); }
    void TearDown() override { platform::DebugLog::setSink(nullptr); }

    // Announces and waits until the server shows it and, unless the server holds its replies,
    // the notice knows its id; the server's notice.
    FakeNotificationServer::Notice shown(const QString& authUser, const QString& name,
                                         const QString& number) {
        // Counted before announcing, so that a notification left by an earlier call cannot satisfy
        // the wait below.
        const std::size_t before = server.notices.size();
        notice.announce(authUser, name, number);
        // While replies are held the notice cannot learn its id, and waiting for shown() would run
        // into the time limit; the arrival at the server is then enough.
        EXPECT_TRUE(eventually([&] {
            return server.notices.size() > before && (server.holdReplies || notice.shown());
        }));
        // EXPECT_TRUE does not leave the function, so this line also runs after a timeout; back()
        // on an empty list would be undefined.
        return server.notices.empty() ? FakeNotificationServer::Notice{} : server.notices.back();
    }

    std::shared_ptr<platform::MemoryLogSink> log = std::make_shared<platform::MemoryLogSink>();
    FakeNotificationServer server;
    IncomingCallNotice notice;
    QSignalSpy answered{&notice, &IncomingCallNotice::answerRequested};
    QSignalSpy declined{&notice, &IncomingCallNotice::declineRequested};
};

TEST_F(IncomingCallNoticeTest, ShowsTheCallerWithAnswerAndDeclineActions) {
    const auto n = shown("1001", "Ana Souza", "2001");
    EXPECT_EQ(n.appName, "Quorvix Zadi");
    EXPECT_EQ(n.replacesId, 0u);
    EXPECT_EQ(n.icon, "call-start");
    EXPECT_EQ(n.summary, "Chamada recebida");
    EXPECT_EQ(n.body, "Ana Souza (2001)\nPara: 1001");
    // Keys and labels alternate in one flat list. The keys "answer" and "decline" are what the
    // server sends back when a button is pressed, as invokeAction does below; the labels are only
    // shown.
    EXPECT_EQ(n.actions, (QStringList{"answer", "Atender", "decline", "Recusar"}));
    EXPECT_EQ(n.timeout, 0) << "never expires by itself";
    // The type is checked apart from the value, because toInt() would also give 2 for a plain int,
    // which travels over D-Bus as another type than a byte.
    EXPECT_EQ(n.hints.value("urgency").typeId(), QMetaType::UChar);
    EXPECT_EQ(n.hints.value("urgency").toInt(), 2);
    EXPECT_EQ(n.hints.value("suppress-sound"), true);
    EXPECT_TRUE(log->lines.empty());

    server.invokeAction(n.id, "answer");
    ASSERT_TRUE(eventually([&] { return answered.count() == 1; }));
    server.invokeAction(n.id, "decline");
    ASSERT_TRUE(eventually([&] { return declined.count() == 1; }));
    EXPECT_EQ(answered.count(), 1);
}

TEST_F(IncomingCallNoticeTest, WithdrawClosesAndTheNextCallGetsANewNotification) {
    const auto first = shown("1001", "Ana", "2001");
    // Progress of the same call (or a second call taking its place) updates it in place.
    const auto update = shown("1001", "", "2002");
    EXPECT_EQ(update.replacesId, first.id);
    // Without a name the number stands alone, with no parentheses around it.
    EXPECT_EQ(update.body, "2002\nPara: 1001");

    notice.withdraw();
    ASSERT_TRUE(eventually([&] { return server.closed.size() == 1; }));
    // The update kept the first id, so a single close removes what both announcements put on the
    // screen.
    EXPECT_EQ(server.closed.front(), first.id);

    const auto next = shown("", "2003", "2003");
    EXPECT_EQ(next.replacesId, 0u);
    // A name equal to the number is not repeated as "2003 (2003)", and an empty account drops the
    // "Para:" line.
    EXPECT_EQ(next.body, "2003");
    // An action on the withdrawn notification is stale.
    server.invokeAction(first.id, "answer");
    // The decline doubles as a marker: signals of one sender arrive in order, so once it is
    // counted, the stale answer before it has been handled too and a count of 0 means that it was
    // ignored.
    server.invokeAction(next.id, "decline");
    ASSERT_TRUE(eventually([&] { return declined.count() == 1; }));
    EXPECT_EQ(answered.count(), 0);
}

TEST_F(IncomingCallNoticeTest, AWithdrawBeforeTheServerAnsweredClosesOnceItDoes) {
    server.holdReplies = true;
    const auto n = shown("1001", "Ana", "2001");
    notice.withdraw();
    // The id is known only from the held reply, so nothing can be closed yet; the close has to
    // follow by itself after releaseReplies().
    EXPECT_TRUE(server.closed.empty());
    server.releaseReplies();
    ASSERT_TRUE(eventually([&] { return server.closed.size() == 1; }));
    EXPECT_EQ(server.closed.front(), n.id);
    EXPECT_EQ(server.notices.size(), 1u);
    EXPECT_FALSE(notice.announced());
}

TEST_F(IncomingCallNoticeTest, AnnouncementsWhileTheServerIsBusyEndInOneNotification) {
    server.holdReplies = true;
    const auto first = shown("1001", "Ana", "2001");
    // Neither call can go out while the first reply is outstanding, as the id to replace is still
    // unknown. Only the last content is kept: the server receives Ana and then Caio, two
    // notifications in all, and never Bia.
    notice.announce("1001", "Bia", "2002");
    notice.announce("1001", "Caio", "2003");
    // Switched off before the release, so that the reply to the follow-up notification is not held
    // as well.
    server.holdReplies = false;
    server.releaseReplies();
    ASSERT_TRUE(eventually([&] { return server.notices.size() == 2; }));
    EXPECT_EQ(server.notices.back().replacesId, first.id) << "the latest content, in place";
    EXPECT_EQ(server.notices.back().body, "Caio (2003)\nPara: 1001");
}

TEST_F(IncomingCallNoticeTest, OnlyTheServerItselfCanAnswerTheCall) {
    const auto n = shown("1001", "Ana", "2001");
    QDBusConnection other =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, "zadi-test-other-client");
    // Path, interface and signal name are those of the real server; only the sender differs,
    // because a second connection has a unique bus name of its own.
    QDBusMessage forged = QDBusMessage::createSignal(
        "/org/freedesktop/Notifications", "org.freedesktop.Notifications", "ActionInvoked");
    forged << n.id << QStringLiteral("answer");
    ASSERT_TRUE(other.send(forged));
    // A round trip through the bus: the forged signal has been routed before what follows.
    other.call(QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                              "org.freedesktop.DBus", "GetId"));
    server.invokeAction(n.id, "decline");
    ASSERT_TRUE(eventually([&] { return declined.count() == 1; }));
    EXPECT_EQ(answered.count(), 0);
    QDBusConnection::disconnectFromBus("zadi-test-other-client");
}

TEST_F(IncomingCallNoticeTest, ANotificationTheUserClosedIsNotClosedAgain) {
    const auto n = shown("1001", "Ana", "2001");
    server.closedByUser(n.id);
    ASSERT_TRUE(eventually([&] { return !notice.shown(); }));
    EXPECT_TRUE(notice.announced()) << "the call still rings";
    // The call ends after its notification is already gone, so there is no id left to close.
    notice.withdraw();

    // The next call gets a notification of its own.
    EXPECT_EQ(shown("1001", "Bia", "2002").replacesId, 0u);
    // Checked after another announcement was answered, so a close sent by withdraw() would have
    // reached the server by now.
    EXPECT_TRUE(server.closed.empty());
}

TEST_F(IncomingCallNoticeTest, MarkupIsEscapedOnlyForServersThatRenderIt) {
    EXPECT_EQ(shown("1001", "<b>Ana & Bia</b>", "2001").body,
              "<b>Ana & Bia</b> (2001)\nPara: 1001");

    server.capabilities << "body-markup";
    // A second notice, created once the capability is there, keeps the result independent of what
    // the fixture's notice learned from its first announcement.
    IncomingCallNotice another;
    const std::size_t before = server.notices.size();
    another.announce("1001", "<b>Ana & Bia</b>", "2001");
    ASSERT_TRUE(eventually([&] { return server.notices.size() > before; }));
    EXPECT_EQ(server.notices.back().body, "&lt;b&gt;Ana &amp; Bia&lt;/b&gt; (2001)\nPara: 1001");
}

TEST(IncomingCallNoticeWithoutServer, LogsOneLineAndStaysQuiet) {
    auto log = std::make_shared<platform::MemoryLogSink>();
    platform::DebugLog::setSink(log);
    {
        IncomingCallNotice notice(QDBusConnection::sessionBus(),
                                  QStringLiteral("org.example.NoNotifications"));
        notice.announce("1001", "Ana", "2001");
        EXPECT_TRUE(eventually([&] { return !log->lines.empty(); }));
        notice.withdraw();
        // One more pass of the event loop, in which a second log line caused by withdraw() could
        // still show up.
        QTest::qWait(0);
    }
    // Removed only after the notice is destroyed, so that lines logged by its destructor would
    // count too.
    platform::DebugLog::setSink(nullptr);
    ASSERT_EQ(log->lines.size(), 1u);
    EXPECT_TRUE(log->lines.front().startsWith("notificação de chamada falhou: "))
        << log->lines.front().toStdString();
}

} // namespace
} // namespace zadi::test
