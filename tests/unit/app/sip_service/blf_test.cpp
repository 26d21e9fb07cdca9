// Busy lamps: the monitored list, subscriptions paced over time, and what every NOTIFY body
// does to a lamp and its peer.

#include "sip_service_fixture.h"

#include <functional>

namespace zadi::app::test {
namespace {

// Builds presence and dialog NOTIFY bodies, feeds them to a fake line and checks the lamp state,
// peer and busy time the service derives from them. Presence bodies set the state, while dialog
// bodies supply the peer. Further tests cover how subscriptions are spread over time, sent again
// after a lost registration and moved to another line when the active account changes. The lamp
// tests start from a registered line with 202 and 203 monitored.
QByteArray presence(const char* ext, const char* basic, const char* note) {
    return QStringLiteral("<?xml version=\"1.0\"?><presence entity=\"sip:%1@pbx.test\"><tuple>"
                          "<status><basic>%2</basic></status></tuple><note>%3</note></presence>")
        .arg(QLatin1String(ext), QLatin1String(basic), QString::fromUtf8(note))
        .toUtf8();
}

// The remote part is inserted as raw XML, so a case can supply a whole identity element. The
// arguments are filled in by one arg call, so a percent sign inside one of them is not taken for a
// placeholder.
QByteArray dialog(const char* ext, const char* state, const char* remote) {
    return QStringLiteral("<dialog-info entity=\"sip:%1@pbx.test\"><dialog><state>%2</state>"
                          "<remote>%3</remote></dialog></dialog-info>")
        .arg(QLatin1String(ext), QLatin1String(state), QString::fromUtf8(remote))
        .toUtf8();
}

class BlfTest : public SipServiceTest {
protected:
    // The base set-up has to run first because it prepares the service. The line is registered
    // before the list is set, so the subscriptions can go out at once.
    void SetUp() override {
        SipServiceTest::SetUp();
        line = &registeredLine();
        wait(service->setBlfExts({"202", "203"}));
    }
    // Not owned; it points at the fixture's registered line and is set again for each test.
    FakeLine* line = nullptr;
};

TEST_F(BlfTest, TheListIsCleanedAndStored) {
    // Entries are trimmed before duplicates are dropped, so " 201" and "201" become one entry at
    // the first position, and blank ones disappear.
    wait(service->setBlfExts({" 201", "202", "201", "", "  "}));
    EXPECT_EQ(service->blfExts(), (QStringList{"201", "202"}));
    EXPECT_EQ(preferences.getStringList("blf_exts"), (QStringList{"201", "202"}));
    // The new list replaces the one from SetUp, so 203 is no longer monitored and has no state.
    EXPECT_EQ(service->blfStateOf("203"), BlfState::Unknown);
}

TEST_F(BlfTest, PresenceNotesDecideTheLamp) {
    line->reportNotify(presence("202", "open", "On the phone"));
    EXPECT_EQ(service->blfStateOf("202"), BlfState::Busy);
    // Kept to show that a second busy report five seconds later does not restart the busy time.
    const auto since = service->blfSinceOf("202");
    ASSERT_TRUE(since);
    line->reportNotify(
        dialog("202", "confirmed", "<identity display=\"Maria\">sip:203@pbx.test</identity>"));
    EXPECT_EQ(service->blfPeerOf("202"), "Maria · 203");
    clock.advance(5s);
    line->reportNotify(presence("202", "open", "Busy"));
    EXPECT_EQ(service->blfSinceOf("202"), since) << "busy since the first busy report";
    line->reportNotify(presence("202", "open", "Ringing"));
    EXPECT_EQ(service->blfStateOf("202"), BlfState::Ringing);
    EXPECT_EQ(service->blfPeerOf("202"), "Maria · 203") << "ringing keeps the peer";
    EXPECT_FALSE(service->blfSinceOf("202"));
    line->reportNotify(presence("202", "open", "Ready"));
    EXPECT_EQ(service->blfStateOf("202"), BlfState::Idle);
    EXPECT_FALSE(service->blfPeerOf("202"));
    // A closed basic status outweighs the note, which would otherwise mean busy.
    line->reportNotify(presence("202", "closed", "On the phone"));
    EXPECT_EQ(service->blfStateOf("202"), BlfState::Offline);
}

struct PeerCase {
    const char* name;
    const char* remote;
    const char* peer; // "" for none
};

class Peers : public BlfTest, public ::testing::WithParamInterface<PeerCase> {};

TEST_P(Peers, ComeFromTheRemoteIdentity) {
    line->reportNotify(dialog("203", "confirmed", GetParam().remote));
    EXPECT_EQ(service->blfPeerOf("203").value_or(""), QString::fromUtf8(GetParam().peer));
}

// The placeholder words anonymous and unknown are dropped from name and number alike, and a name
// equal to the number is shown once. In nameOnly the text tel is no SIP address, so just the
// trimmed name Ana is left.
INSTANTIATE_TEST_SUITE_P(
    Cases, Peers,
    ::testing::Values(
        PeerCase{"nameAndNumber", "<identity display=\"Maria\">sip:203@x</identity>",
                 "Maria · 203"},
        PeerCase{"anonymousName", "<identity display=\"anonymous\">sip:203@x</identity>", "203"},
        PeerCase{"sameNameAndNumber", "<identity display=\"204\">sip:204@x</identity>", "204"},
        PeerCase{"unknownBoth", "<identity display=\"unknown\">sip:unknown@x</identity>", ""},
        PeerCase{"nameOnly", "<identity display=\" Ana \">tel</identity>", "Ana"}),
    [](const ::testing::TestParamInfo<PeerCase>& c) { return std::string(c.param.name); });

TEST_F(BlfTest, ATerminatedDialogClearsThePeerAndOddBodiesChangeNothing) {
    line->reportNotify(dialog("203", "confirmed", "<identity>sip:209@x</identity>"));
    // The body still names 209, but the terminated state decides and the peer is cleared.
    line->reportNotify(dialog("203", "terminated", "<identity>sip:209@x</identity>"));
    EXPECT_FALSE(service->blfPeerOf("203"));
    const int before = notifications;
    // Extension 999 is not in the monitored list, so its report must not create a lamp.
    line->reportNotify(presence("999", "open", "On the phone"));
    line->reportNotify("not xml at all");
    line->reportNotify(
        QByteArray("<!DOCTYPE x [<!ENTITY a \"On the phone\">]><presence entity=\"sip:202@x\">"
                   "<note>&a;</note></presence>"));
    // The note alone would turn 202 busy, but 102,400 spaces follow the document and the body is
    // ignored.
    line->reportNotify(presence("202", "open", "On the phone") + QByteArray(100 * 1024, ' '));
    EXPECT_EQ(service->blfStateOf("999"), BlfState::Unknown);
    EXPECT_EQ(service->blfStateOf("202"), BlfState::Idle) << "entities are not expanded";
    // Exactly one notification is allowed for the four bodies together.
    EXPECT_EQ(notifications, before + 1);
}

TEST_F(BlfTest, SubscriptionsGoOutPacedAndAgainAfterARegistrationLoss) {
    // Each extension takes two subscriptions, presence and then dialog, in list order.
    EXPECT_EQ(line->subscriptions,
              (QStringList{"202 presence", "202 dialog", "203 presence", "203 dialog"}));
    QStringList many;
    // 300 extensions, 1000 to 1299, need 600 subscriptions.
    for (int i = 0; i < 300; ++i)
        many << QString::number(1000 + i);
    line->subscriptions.clear();
    wait(service->setBlfExts(many));
    EXPECT_EQ(line->subscriptions.size(), 10) << "the first batch only";
    clock.advance(1s);
    // Ten go out at once and 100 more within a second. The remaining 490 fit into the next five
    // seconds at that pace.
    EXPECT_EQ(line->subscriptions.size(), 110);
    clock.advance(5s);
    EXPECT_EQ(line->subscriptions.size(), 600);
    // The loss ends the subscriptions, so the next registration has to send all 600 again, paced
    // as before. The list is cleared in between so that only the new ones are counted.
    line->reportTransport(sip::TransportState::Disconnected);
    line->reportRegistration(RegistrationState::Unregistered);
    line->subscriptions.clear();
    line->reportRegistration(RegistrationState::Registered);
    clock.advance(10s);
    EXPECT_EQ(line->subscriptions.size(), 600);
}

struct LampLineCase {
    const char* name;
    // Receives the service after its first lamp subscriptions and brings about the change of line
    // under test.
    std::function<void(SipService&)> change;
    // The user of the line that carries the lamps afterwards, and whether it registers anew.
    const char* user;
    bool registers;
};

class LampLine : public SipServiceTest, public ::testing::WithParamInterface<LampLineCase> {};

TEST_P(LampLine, SubscriptionsFollowTheActiveAccountsNewLine) {
    boot({account("a1", "201"), account("a2", "202")}, "a1");
    // The second line is registered from the start, so it can take over the lamps without a new
    // registration when a1 is removed.
    lines.of("202")->reportRegistration(RegistrationState::Registered);
    lines.of("201")->reportRegistration(RegistrationState::Registered);
    wait(service->setBlfExts({"203"}));
    ASSERT_EQ(lines.of("201")->subscriptions.size(), 2);

    GetParam().change(*service);
    // Looked up only after the change, because a restart replaces the line and a reference taken
    // earlier would point at the old one.
    FakeLine& carrier = *lines.of(GetParam().user);
    if (GetParam().registers)
        carrier.reportRegistration(RegistrationState::Registered);
    // Comparing the whole list shows that the carrier subscribed once for each kind, with nothing
    // repeated.
    EXPECT_EQ(carrier.subscriptions, (QStringList{"203 presence", "203 dialog"}));
    carrier.reportNotify(presence("203", "open", "On the phone"));
    EXPECT_EQ(service->blfStateOf("203"), BlfState::Busy);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LampLine,
    ::testing::Values(LampLineCase{"restarted",
                                   [](SipService& s) { wait(s.addAccount(account("a1", "201"))); },
                                   "201", true},
                      LampLineCase{"activeRemoved",
                                   [](SipService& s) { wait(s.removeAccount("a1")); }, "202",
                                   false},
                      LampLineCase{"signedOutAndIn",
                                   [](SipService& s) {
                                       wait(s.clearAccount());
                                       // Clearing the accounts leaves the active one in memory, so
                                       // signing out takes this separate call before a1 is added
                                       // again.
                                       s.unregister();
                                       wait(s.addAccount(account("a1", "201")));
                                   },
                                   "201", true}),
    CaseName{});

} // namespace
} // namespace zadi::app::test
