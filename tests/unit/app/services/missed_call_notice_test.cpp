// The desktop notification of a missed call against a notification server on the test's
// private session bus.

#include "fake_notification_server.h"

#include "app/services/audio/missed_call_notice.h"
#include "platform/debug_log.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using zadi::app::MissedCallNotice;

namespace zadi::test {
namespace {

class MissedCallNoticeTest : public testing::Test {
protected:
    void SetUp() override { platform::DebugLog::setSink(log); }
    void TearDown() override { platform::DebugLog::setSink(nullptr); }

    FakeNotificationServer::Notice shown(const QString& name, const QString& number) {
        // The count of answers is compared with its value before the announcement, so each use of
        // this helper waits for its own reply and not for an earlier one.
        const int before = notice.answeredCount();
        notice.announce(QStringLiteral("201"), name, number);
        // Once answered, every signal the server sent before has been handled too.
        EXPECT_TRUE(QTest::qWaitFor([&] { return notice.answeredCount() > before; }, 10000));
        return server.notices.empty() ? FakeNotificationServer::Notice{} : server.notices.back();
    }

    std::shared_ptr<platform::MemoryLogSink> log = std::make_shared<platform::MemoryLogSink>();
    FakeNotificationServer server;
    MissedCallNotice notice;
    QSignalSpy callBacks{&notice, &MissedCallNotice::callBackRequested};
};

TEST_F(MissedCallNoticeTest, EachMissedCallCallsItsOwnNumberBack) {
    const auto first = shown("Ana <b>Souza</b>", "2001");
    EXPECT_EQ(first.summary, "Chamada perdida");
    EXPECT_EQ(first.body, "Ana <b>Souza</b> (2001)\nPara: 201") << "no markup: text as it is";
    EXPECT_EQ(first.actions, (QStringList{"call-back", "Ligar de volta"}));
    EXPECT_EQ(first.replacesId, 0u);
    EXPECT_EQ(first.hints.value("category").toString(), "call.unanswered");
    const auto second = shown("", "2002");
    // Unlike the incoming call, a second missed call does not replace the first: both stay open,
    // and each id keeps the number it was announced with.
    EXPECT_NE(second.id, first.id);

    server.invokeAction(first.id, "call-back");
    ASSERT_TRUE(QTest::qWaitFor([&] { return callBacks.count() == 1; }, 10000));
    EXPECT_EQ(callBacks.at(0).at(0).toString(), "2001");
    server.invokeAction(second.id, "call-back");
    ASSERT_TRUE(QTest::qWaitFor([&] { return callBacks.count() == 2; }, 10000));
    EXPECT_EQ(callBacks.at(1).at(0).toString(), "2002");

    // A closed notification, or an action this notice never offered, calls nobody.
    server.closedByUser(first.id);
    // The action key is the right one, but the id was forgotten when the user closed the
    // notification, so 2001 is not called again.
    server.invokeAction(first.id, "call-back");
    // Here the id is still open and only the key is unknown; both have to match before a number is
    // called.
    server.invokeAction(second.id, "default");
    shown("", "2003"); // the signals above arrive before this reply
    EXPECT_EQ(callBacks.count(), 2);
    EXPECT_TRUE(log->lines.empty());
}

TEST_F(MissedCallNoticeTest, AnUnknownCallerCannotBeCalledBackAndMarkupIsEscaped) {
    server.capabilities << QStringLiteral("body-markup");
    const auto n = shown("Zé & <i>cia</i>", "");
    // Only the markup characters are replaced, each once, and "Zé" keeps its accent. Without a
    // number there are no parentheses after the name.
    EXPECT_EQ(n.body, "Zé &amp; &lt;i&gt;cia&lt;/i&gt;\nPara: 201");
    EXPECT_TRUE(n.actions.isEmpty());
    // Even if a server reports the action although none was offered, no call back with an empty
    // number may be requested. The next shown() makes sure the signal was handled before the count
    // is read.
    server.invokeAction(n.id, "call-back");
    shown("", "2004");
    EXPECT_EQ(callBacks.count(), 0);
}

} // namespace
} // namespace zadi::test
