// The working day's edge paths of the telephony service on the rig, with real calls: a line
// removed in the middle of a call, a link that arrives during a call, an attended transfer to a
// user@host target, and the next call taken while a transferred call is still being let go.

#include "app/services/central/presence_service.h"
#include "phone.h"
#include "rig.h"

#include <QSet>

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
        QObject::connect(&sip(), &app::SipService::notice,
                         [this](const QString& message) { notices << message; });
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
    QStringList notices;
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

TEST_F(Edges, ALinkDuringACallPlacesNoHiddenCall) {
    auto far = sipPeer("peer202", "202",
                       {"--answer", "--tone", "600", "--expect-tone", "1000", "--duration", "5"});
    auto other = zadiCli("other203", "203",
                         {"answer", "--record", Rig::dir() + "/203.wav", "--duration", "3"});
    ASSERT_TRUE(far->waitPrinted("\"registered\"", 15s));
    ASSERT_TRUE(other->waitPrinted("\"state\":\"registered\"", 15s));
    start({"201"}, Phone::recording("far.wav", 1000));
    phone->run(sip().call("202"));
    ASSERT_TRUE(spinUntil([&] { return sip().isConnected(); }, 15s));

    sip().dialUrl("tel:203");
    EXPECT_EQ(notices,
              QStringList{"Há uma chamada em andamento; encerre-a antes de ligar para 203."});
    EXPECT_EQ(sip().remoteName(), "202");
    ASSERT_TRUE(far->waitFinished(20s)) << "202 hangs up after 5 s";
    EXPECT_EQ(far->exitCode(), 0) << far->output().toStdString();
    EXPECT_TRUE(far->printed("\"heard\":true")) << "the call went on undisturbed";
    ASSERT_TRUE(spinUntil([&] { return !sip().hasCurrentCall(); }, 10s));
    EXPECT_TRUE(toneIn(Rig::dir() + "/far.wav", 600));

    // Once the call is over the same link is dialled, and it is the only call 203 ever got.
    sip().dialUrl("tel:203");
    ASSERT_TRUE(other->waitPrinted("\"state\":\"ended\"", 20s)) << "203 hangs up after 3 s";
    // One call: the proxy logs an INVITE once per attempt (a challenged one twice).
    QSet<QString> calls;
    for (const QString& line : Rig::proxyLog("FIX: INVITE 201 -> 203"))
        calls.insert(line.section("Call-ID=", 1));
    EXPECT_EQ(calls.size(), 1);
    EXPECT_TRUE(toneIn(Rig::dir() + "/203.wav", 1000)) << "203 heard the call it could see";
}

TEST_F(Edges, AnAttendedTransferToUserAtHostJoinsTheParties) {
    // Everyone but the transferee plays 600 Hz: the transferee must hear it on both its calls,
    // ours and, after the transfer, 203's.
    auto target = sipPeer("peer203", "203", {"--answer", "--calls", "2", "--tone", "600"});
    auto transferee = sipPeer(
        "peer202", "202", {"--answer", "--accept-refer", "--tone", "1000", "--expect-tone", "600"});
    ASSERT_TRUE(target->waitPrinted("\"registered\"", 15s));
    ASSERT_TRUE(transferee->waitPrinted("\"registered\"", 15s));
    Phone::Options tone;
    tone.capture = "tone:600";
    start({"201"}, tone);
    phone->run(sip().call("202"));
    ASSERT_TRUE(transferee->waitPrinted("\"heard\":true", 15s)) << "202 hears us before the hold";
    phone->run(sip().attendedStart("203@pbx.test"));
    ASSERT_TRUE(spinUntil([&] { return sip().consultConfirmed(); }, 15s));
    EXPECT_EQ(sip().consultTarget(), "203");
    sip().attendedComplete();
    EXPECT_TRUE(notices.isEmpty()) << notices.join(' ').toStdString();
    EXPECT_FALSE(sip().hasCurrentCall());
    ASSERT_TRUE(transferee->waitPrinted("\"state\":\"confirmed\"", 15s, 2)) << "202 and 203 talk";
    EXPECT_EQ(Rig::proxyLog("FIX: REFER 201 -> 202 Refer-To: <sip:203@pbx.test?Replaces=").size(),
              1);
    EXPECT_TRUE(transferee->waitPrinted("\"heard\":true", 15s, 2))
        << "202 heard 203 after the transfer: " << transferee->output().toStdString();
    ASSERT_EQ(sip().history().size(), 1);
    EXPECT_EQ(sip().history().front().number, "202");
}

TEST_F(Edges, TheNextCallRightAfterATransferIsTakenAndBothAreRecorded) {
    // 202 declines the REFER, so the transferred call is let go only when the phone's own
    // clock ends the wait: the next call comes in while it is still up.
    auto target = sipPeer("peer203", "203", {"--answer", "--tone", "600"});
    auto transferee = sipPeer("peer202", "202", {"--answer", "--tone", "1000"});
    ASSERT_TRUE(target->waitPrinted("\"registered\"", 15s));
    ASSERT_TRUE(transferee->waitPrinted("\"registered\"", 15s));
    start({"201"});
    phone->run(sip().call("202"));
    ASSERT_TRUE(spinUntil([&] { return sip().isConnected(); }, 15s));
    phone->run(sip().attendedStart("203"));
    ASSERT_TRUE(spinUntil([&] { return sip().consultConfirmed(); }, 15s));
    sip().attendedComplete();
    ASSERT_TRUE(transferee->waitPrinted("\"event\":\"refer\"", 15s));
    ASSERT_EQ(sip().history().size(), 1) << "the transferred call is recorded at once";
    EXPECT_EQ(sip().history().front().number, "202");
    EXPECT_TRUE(inCall(false));

    auto next = zadiCli("next", "204", {"call", "201", "--tone", "660", "--duration", "30"});
    answerNext();
    EXPECT_EQ(sip().remoteName(), "204");
    phone->clock().advance(10s); // the transfer's wait ends: both released calls are hung up
    ASSERT_TRUE(transferee->waitPrinted("\"state\":\"ended\"", 15s));
    ASSERT_TRUE(target->waitPrinted("\"state\":\"ended\"", 15s));
    EXPECT_EQ(sip().remoteName(), "204");
    EXPECT_TRUE(sip().isConnected());
    sip().hangup();
    ASSERT_TRUE(next->waitFinished(15s));
    ASSERT_TRUE(spinUntil([&] { return sip().history().size() == 2; }, 10s));
    EXPECT_EQ(sip().history().front().number, "204");
    EXPECT_EQ(sip().history().at(1).number, "202");
    EXPECT_TRUE(inCall(false));
}

} // namespace
} // namespace zadi::interop
