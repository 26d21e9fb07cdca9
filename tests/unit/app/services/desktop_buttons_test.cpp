// The buttons of the desktop on the current call: the media player on the test's private
// session bus (what a headset's button reaches), and the keyboard's phone keys.

#include "app/services/desktop/mpris_player.h"
#include "app/services/desktop/phone_keys.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QKeyEvent>
#include <QTest>

#include <gtest/gtest.h>

namespace zadi::app {
namespace {

// Presses desktop buttons on a fake call and compares the list of actions that reached it.
// MprisPlayer and PhoneKeys see the call only through the CallControls callbacks, which read and
// change the state of FakeCall. The media player follows that state when refresh() runs, so tests
// refresh after changing the state by hand, and call() does it after each bus call. A second bus
// connection plays the other program, while the player answers on the same thread.
const QString kName = QStringLiteral("org.mpris.MediaPlayer2.zadi_test");
const QString kPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kPlayer = QStringLiteral("org.mpris.MediaPlayer2.Player");

// A call that records what the buttons did to it and changes as a real one would.
struct FakeCall {
    CallView state;
    QStringList done;
    // The callbacks capture this object's address, so it must stay in place and outlive whatever
    // receives the controls.
    CallControls controls() {
        CallControls c;
        c.view = [this] { return state; };
        c.answer = [this] {
            done << "answer";
            // The state moves on as well, because the same button means something else afterwards:
            // PlayPause answers a ringing call but ends a connected one.
            state.ringing = false;
            state.connected = true;
        };
        c.hangup = [this] {
            done << "hangup";
            // A default CallView stands for no call at all, which takes the player off the bus at
            // the next refresh.
            state = CallView{};
        };
        c.hold = [this] {
            done << "hold";
            state.held = true;
        };
        c.unhold = [this] {
            done << "unhold";
            state.held = false;
        };
        c.toggleMute = [this] { done << "mute"; };
        c.raise = [this] { done << "raise"; };
        return c;
    }
    // The values are positional, so a change in the order of CallView's fields changes what this
    // call looks like.
    void ring() { state = CallView{true, true, false, false, false, "Ana Souza", "2001"}; }
};

// Another program on the bus, as the desktop's media keys daemon is.
class MprisTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(client.isConnected()) << "a session bus is needed"; }
    bool onBus() const { return client.interface()->isServiceRegistered(kName).value(); }
    // BlockWithGui keeps this thread's event loop running during the wait. With a plain blocking
    // call the player, living on the same thread, could not answer.
    void call(const QString& method, const QString& interface = kPlayer) {
        const QDBusMessage reply = client.call(
            QDBusMessage::createMethodCall(kName, kPath, interface, method), QDBus::BlockWithGui);
        // A failed assertion leaves only this helper and skips the refresh; the test body carries
        // on.
        ASSERT_NE(reply.type(), QDBusMessage::ErrorMessage) << reply.errorMessage().toStdString();
        // The method ran on this thread's loop before the reply came back.
        player.refresh();
    }
    // Get takes the interface first and then the property. An error reply gives an invalid
    // QVariant, which the checks then see as an empty string or false.
    QVariant property(const QString& name) {
        QDBusMessage get = QDBusMessage::createMethodCall(
            kName, kPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        get << kPlayer << name;
        // The player answers on this thread: its loop runs while the call waits.
        const QDBusReply<QVariant> reply = client.call(get, QDBus::BlockWithGui);
        return reply.value();
    }

    // Declared before the player, which holds callbacks into it and so must be destroyed first.
    FakeCall fake;
    QDBusConnection client = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "client");
    MprisPlayer player{fake.controls(), QDBusConnection::sessionBus(), kName};
};

TEST_F(MprisTest, OnTheBusOnlyWhileACallExists) {
    player.refresh();
    EXPECT_FALSE(onBus()) << "no call: the media keys stay with the music";
    fake.ring();
    player.refresh();
    ASSERT_TRUE(onBus());
    EXPECT_EQ(player.busName(), kName);
    fake.state = CallView{};
    player.refresh();
    EXPECT_FALSE(onBus());
}

TEST_F(MprisTest, TheHeadsetButtonAnswersHoldsResumesAndEnds) {
    fake.ring();
    player.refresh();
    ASSERT_TRUE(onBus());
    // A ringing call shows as Paused, so the button's "play" is what answers it.
    EXPECT_EQ(property("PlaybackStatus").toString(), "Paused");
    EXPECT_EQ(property("CanGoNext").toBool(), false);
    call("PlayPause");
    EXPECT_EQ(fake.done, QStringList{"answer"});
    EXPECT_EQ(property("PlaybackStatus").toString(), "Playing");
    call("Pause");
    call("Pause"); // a held call is not held twice
    EXPECT_EQ(property("PlaybackStatus").toString(), "Paused");
    call("Play");
    call("Next"); // offered to nobody: does nothing
    call("Raise", QStringLiteral("org.mpris.MediaPlayer2"));
    EXPECT_EQ(fake.done, (QStringList{"answer", "hold", "unhold", "raise"}));
    // The call is connected and no longer held, so this press ends it. The refresh inside call()
    // then gives up the bus name.
    call("PlayPause");
    EXPECT_EQ(fake.done.last(), "hangup");
    EXPECT_FALSE(onBus());
}

TEST_F(MprisTest, StopRejectsARingingCallAndTheTitleNamesTheCaller) {
    fake.ring();
    player.refresh();
    const QVariant metadata = property("Metadata");
    // A map nested in a variant arrives still marshalled, so it has to be streamed out of the
    // QDBusArgument before its keys can be read.
    const QDBusArgument argument = metadata.value<QDBusArgument>();
    QVariantMap map;
    argument >> map;
    EXPECT_EQ(map.value("xesam:title").toString(), "Ana Souza");
    call("Play"); // answers
    // Puts a new ringing call in place of the answered one, so that Stop is tested as a rejection.
    fake.ring();
    call("Stop");
    EXPECT_EQ(fake.done, (QStringList{"answer", "hangup"}));
}

TEST(PhoneKeys, ActOnACallAndPassOnWithoutOne) {
    FakeCall fake;
    PhoneKeys keys(fake.controls());
    QObject target;
    target.installEventFilter(&keys);
    QKeyEvent call(QEvent::KeyPress, Qt::Key_Phone, Qt::NoModifier);
    // Key events start out accepted, so acceptance alone proves nothing. The check fails only if
    // the filter consumed the event, it stayed accepted and an action ran.
    EXPECT_FALSE(QCoreApplication::sendEvent(&target, &call) && call.isAccepted() &&
                 !fake.done.isEmpty())
        << "no call: the key is left for others";
    EXPECT_TRUE(fake.done.isEmpty());

    struct Case {
        int key;
        QString done;
    };
    // The order matters, as each key acts on the state the one before it left: Phone answers,
    // ToggleCallHangup ends that call, Call answers a new one, MicMute leaves it connected and
    // Hangup ends it.
    for (const Case& c : {Case{Qt::Key_Phone, "answer"}, Case{Qt::Key_ToggleCallHangup, "hangup"},
                          Case{Qt::Key_Call, "answer"}, Case{Qt::Key_MicMute, "mute"},
                          Case{Qt::Key_Hangup, "hangup"}}) {
        // Rings again only after a hangup, here before the first and the third key.
        if (!fake.state.exists)
            fake.ring();
        EXPECT_TRUE(keys.press(c.key));
        EXPECT_EQ(fake.done.last(), c.done) << c.key;
    }
    fake.ring();
    EXPECT_FALSE(keys.press(Qt::Key_A)) << "other keys go on to the window";
}

} // namespace
} // namespace zadi::app
