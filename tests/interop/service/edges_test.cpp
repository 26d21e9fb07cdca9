// The working day's edge paths of the telephony service on the rig, with real calls: a line
// removed in the middle of a call.

#include "app/services/presence_service.h"
#include "phone.h"
#include "rig.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace zadi::interop {
namespace {

class Edges : public ::testing::Test {
protected:
    // The phone with the rig's accounts of `extensions`, every line registered; the first is
    // the active account.
    void start(const QStringList& extensions, Phone::Options options = {}) {
        phone = std::make_unique<Phone>(std::move(options));
        QList<app::SipAccount> accounts;
        for (const QString& ext : extensions)
            accounts << Phone::account(ext);
        phone->boot(accounts);
        for (const QString& ext : extensions)
            ASSERT_TRUE(phone->waitRegistered("acct-" + ext, 15s)) << ext.toStdString();
    }
    app::SipService& sip() { return phone->service(); }
    void answer() { phone->run(sip().answer()); }
    // Until the heartbeat's call figures say `in` (they follow the media's statistics, which
    // arrive later).
    static bool inCall(bool in) {
        return spinUntil([in] { return app::PresenceService::callFigures().inCall == in; }, 10s);
    }
    // Waits for an incoming call, answers it and waits until it is established.
    void answerNext() {
        ASSERT_TRUE(spinUntil([&] { return sip().isIncoming(); }, 15s));
        answer();
        ASSERT_TRUE(spinUntil([&] { return sip().isConnected(); }, 15s));
    }

    std::unique_ptr<Phone> phone;
};

TEST_F(Edges, ALineRemovedDuringACallEndsItAndTheNextCallRings) {
    start({"201", "203"});
    auto caller = zadiCli("caller", "202", {"call", "201", "--tone", "600", "--duration", "60"});
    answerNext();
    ASSERT_TRUE(inCall(true));

    // As when the central server no longer provisions the account that carries the call.
    phone->run(sip().removeAccount("acct-201"));
    EXPECT_FALSE(sip().hasCurrentCall());
    ASSERT_EQ(sip().history().size(), 1);
    EXPECT_EQ(sip().history().front().number, "202");
    EXPECT_TRUE(sip().history().front().connected);
    EXPECT_TRUE(inCall(false)) << "the heartbeat no longer says in_call";
    ASSERT_TRUE(caller->waitFinished(15s)) << "the caller is told: BYE";
    EXPECT_TRUE(caller->printed("\"state\":\"ended\",\"originator\":\"remote\""))
        << caller->output().toStdString();

    auto next = zadiCli("next", "204", {"call", "203", "--duration", "2"});
    answerNext();
    EXPECT_EQ(sip().remoteName(), "204") << "the next call on another line is not refused";
    ASSERT_TRUE(next->waitFinished(20s));
    EXPECT_EQ(next->exitCode(), 0) << next->output().toStdString();
    ASSERT_TRUE(spinUntil([&] { return sip().history().size() == 2; }, 10s));
}

} // namespace
} // namespace zadi::interop
