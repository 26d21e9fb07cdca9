// The mailbox of a line on the rig: the server's message-summary NOTIFYs, sent when the
// mailbox's state is published, reach the telephony service with their counts and address.

#include "phone.h"
#include "rig.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace zadi::interop {
namespace {

// Sends one mailbox state to the server through sipp, signed in as the extension itself. `waiting`
// is passed on beside the two counts and is not derived from them, so the caller keeps them
// consistent. The call returns when sipp has ended, which says nothing about the phone having its
// NOTIFY yet; callers wait for that.
void publishMailbox(const QString& extension, const QString& waiting, int fresh, int old) {
    Rig::run("sipp", {"-sf",
                      qEnvironmentVariable("ZADI_RIG") + "/scenarios/publish_mwi.xml",
                      "-s",
                      extension,
                      "-au",
                      extension,
                      "-ap",
                      Rig::password(extension),
                      "-key",
                      "domain",
                      "pbx.test",
                      "-key",
                      "waiting",
                      waiting,
                      "-key",
                      "new",
                      QString::number(fresh),
                      "-key",
                      "old",
                      QString::number(old),
                      "-key",
                      "mailbox",
                      "*97",
                      "-i",
                      "127.0.0.1",
                      "-p",
                      "5091",
                      "-m",
                      "1",
                      "-nostdin",
                      "-timeout",
                      "10",
                      "127.0.0.1:5060"});
}

TEST(Voicemail, PublishedMailboxStatesReachTheLineWithTheirCountsAndAddress) {
    Phone phone;
    phone.boot({Phone::account("201")});
    ASSERT_TRUE(phone.waitRegistered("acct-201", 15s));
    app::SipService& sip = phone.service();
    // Waits until the proxy has logged the line's subscription, so that the states published below
    // arrive as changes to a running subscription.
    ASSERT_TRUE(spinUntil(
        [] {
            return !Rig::proxyLog("FIX: SUBSCRIBE 201 -> sip:201@pbx.test event=message-summary")
                        .isEmpty();
        },
        10s));
    EXPECT_FALSE(sip.voicemailWaiting());

    // With 2 new and 5 old messages the expected count is 2: old messages are left out.
    publishMailbox("201", "yes", 2, 5);
    ASSERT_TRUE(spinUntil([&] { return sip.voicemailCount() == 2; }, 10s));
    EXPECT_TRUE(sip.voicemailWaiting());
    EXPECT_EQ(sip.voicemailTarget(), "sip:*97@pbx.test");

    // Old messages alone do not make the mailbox wait. The flag is waited for first, since until
    // the second NOTIFY arrives the count would still read 2.
    publishMailbox("201", "no", 0, 7);
    EXPECT_TRUE(spinUntil([&] { return !sip.voicemailWaiting(); }, 10s));
    EXPECT_EQ(sip.voicemailCount(), 0);
}

} // namespace
} // namespace zadi::interop
