// The audio device manager and the fallback ringtone on a real sound server: a private
// PulseAudio with speakers, a headset microphone and a USB headset that tests plug and unplug.

#include "service_fixture.h"

#include "app/services/audio/audio_devices.h"
#include "app/services/audio/default_output_player.h"
#include "app/services/audio/desktop_call.h"
#include "doubles/fake_method_channel.h"
#include "doubles/manual_clock.h"
#include "doubles/memory_preferences.h"
#include "host/audio_channel.h"
#include "host/ringtone_path.h"
#include "platform/settings_preferences.h"
#include "pulse_daemon.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace std::chrono_literals;
using zadi::app::AudioDevices;
using zadi::test::PulseDaemon;
using zadi::test::rms;

namespace zadi::test {
namespace {

// Runs AudioDevices, DesktopCall and DefaultOutputPlayer against a PulseAudio daemon and checks
// which sink the sound really reaches. The fixture owns the daemon, a temporary settings file and
// a manual clock, and most tests get their manager from start(). They then plug or unplug the
// headset and either poll with settle() or record the sinks' monitor sources. Daemon, file and
// clock outlive a single manager, so calling start() again models a restart of the program.
const QString output = QStringLiteral("output");
const QString ringer = QStringLiteral("ringer");

class AudioOnPulse : public ::testing::Test {
protected:
    static zadi::test::PulseConfig config() {
        return {.sinks = {{QStringLiteral("speakers"), QStringLiteral("Alto-falantes")}},
                .mics = {{QStringLiteral("headset_mic"), QStringLiteral("Microfone do headset"),
                          QStringLiteral("headset_feed")}},
                .defaultSink = QStringLiteral("speakers"),
                .defaultSource = QStringLiteral("headset_mic")};
    }

    // The members, the channel among them, are already constructed when the environment is
    // exported. The manager comes later, from start(), when the headset is plugged in too.
    AudioOnPulse() {
        pulse.exportEnvironment();
        plugHeadset();
    }

    // Loading a module makes pactl print its index, which is kept as the handle for unloading. A
    // headset plugged in again is a new module with a new index, so the field is overwritten each
    // time.
    void plugHeadset() {
        headsetModule = pulse
                            .pactl({"load-module", "module-null-sink", "sink_name=usb_headset",
                                    "sink_properties=device.description=Headset_USB"})
                            .trimmed();
    }
    void unplugHeadset() { pulse.pactl({"unload-module", headsetModule}); }

    // A manager as a fresh start of the program makes it: its own preferences on the file.
    std::unique_ptr<AudioDevices> start() {
        // Replacing the pointer destroys the previous preferences object, so an earlier manager
        // has to be gone before start() is called again. The restart test ends each one with a
        // scope.
        preferences = std::make_unique<platform::SettingsPreferences>(
            dir.filePath(QStringLiteral("Zadi.ini")));
        auto devices =
            std::make_unique<AudioDevices>(channel, *preferences, clock, host::ringtonePath());
        wait(devices->init());
        return devices;
    }

    // Runs the event loop with time passing on the manual clock until `condition` holds; false
    // after ten seconds without.
    bool settle(const std::function<bool()>& condition) {
        // 200 rounds of 50 ms make the ten real seconds, while the manual clock moves 200 times
        // 250 ms, or 50 s. Both are needed: the server's events take real loop time, and timers on
        // the manual clock fire only when it is advanced.
        for (int i = 0; i < 200; ++i) {
            if (condition())
                return true;
            zadi::test::spinFor(50ms);
            clock.advance(250ms);
        }
        // Catches a condition that became true during the last round.
        return condition();
    }

    // PulseAudio calls a playing stream a sink input, so an empty list means that nothing plays on
    // any sink.
    QString playingStreams() const {
        return pulse.pactl({"list", "short", "sink-inputs"}).trimmed();
    }

    PulseDaemon pulse{config()};
    QString headsetModule;
    QTemporaryDir dir;
    platform::ManualClock clock;
    host::AudioChannel channel{clock};
    std::unique_ptr<platform::SettingsPreferences> preferences;
};

TEST_F(AudioOnPulse, AnUnpluggedChoiceFallsBackToTheDefaultAndIsUsedAgainOnReturn) {
    auto devices = start();
    wait(devices->select(output, QStringLiteral("usb_headset")));
    ASSERT_EQ(devices->effective(output), QStringLiteral("usb_headset"));
    EXPECT_EQ(devices->labelOf(QStringLiteral("usb_headset")), QStringLiteral("Headset_USB"));
    // Created after select(), so the change made by the choice itself is not counted: one signal
    // for the unplugging, a second for the return.
    QSignalSpy moved(devices.get(), &AudioDevices::effectiveDevicesChanged);

    unplugHeadset();
    ASSERT_TRUE(settle([&] { return devices->effective(output) == "speakers"; }));
    EXPECT_EQ(moved.count(), 1);
    // Only the effective device falls back. The choice and its stored preference keep naming the
    // absent headset, which is what allows the switch back later.
    EXPECT_EQ(devices->chosen(output), QStringLiteral("usb_headset"));
    EXPECT_EQ(preferences->getString(QStringLiteral("audio_output")),
              QStringLiteral("usb_headset"));
    // Calls are given the effective device, not the chosen one.
    EXPECT_EQ(wait(devices->callConstraints()).toMap().value("deviceId"), "speakers");

    plugHeadset();
    ASSERT_TRUE(settle([&] { return devices->effective(output) == "usb_headset"; }));
    EXPECT_EQ(moved.count(), 2);
}

TEST_F(AudioOnPulse, ChoicesSurviveARestartEvenWhileTheirDeviceIsAway) {
    {
        auto devices = start();
        wait(devices->select(output, QStringLiteral("usb_headset")));
        wait(devices->select(ringer, QStringLiteral("usb_headset")));
    }
    unplugHeadset();
    {
        auto devices = start();
        EXPECT_EQ(devices->chosen(output), QStringLiteral("usb_headset"));
        // No settle() is needed here, because start() waits for init(), which must already find
        // the headset missing.
        EXPECT_EQ(devices->effective(output), QStringLiteral("speakers"));
        EXPECT_EQ(devices->effective(ringer), QStringLiteral("speakers"));
    }
    plugHeadset();
    auto devices = start();
    EXPECT_EQ(devices->effective(output), QStringLiteral("usb_headset"));
    EXPECT_EQ(devices->effective(ringer), QStringLiteral("usb_headset"));
    EXPECT_EQ(devices->effective(QStringLiteral("input")), QStringLiteral("headset_mic"));
}

TEST_F(AudioOnPulse, TheRingtonePlaysOnTheChosenRingerAndStops) {
    auto devices = start();
    wait(devices->select(ringer, QStringLiteral("usb_headset")));
    ASSERT_TRUE(wait(devices->ringStart()));

    // A sink's monitor source carries what the sink plays. The order of the names fixes the
    // indexes: heard[0] is the headset and heard[1] the speakers.
    const auto heard = pulse.record(
        {QStringLiteral("usb_headset.monitor"), QStringLiteral("speakers.monitor")}, 1500ms);
    EXPECT_GT(rms(heard[0]), 0.02);
    // A null sink without a stream yields digital silence, so the comparison can be exact, while
    // the ringing side only has to pass a threshold.
    EXPECT_EQ(rms(heard[1]), 0.0) << "nothing on the call speaker";

    wait(devices->ringStop());
    EXPECT_EQ(playingStreams(), QString());
}

TEST_F(AudioOnPulse, TheFallbackRingsOnTheDefaultOutputUntilTheCallIsTaken) {
    host::FakeMethodChannel refusing;
    // Answering false is how the host declines to ring, which sends DesktopCall to the fallback
    // player.
    refusing.reply(QStringLiteral("ringStart"), false);
    refusing.reply(QStringLiteral("ringStop"), QVariant());
    platform::MemoryPreferences memory;
    AudioDevices devices(refusing, memory, clock, host::ringtonePath());
    app::DefaultOutputPlayer player(clock);
    app::DesktopCall::configure({nullptr, &devices, &player});

    wait(app::DesktopCall::onIncoming());
    ASSERT_TRUE(player.playing());
    const auto heard = pulse.record(
        {QStringLiteral("speakers.monitor"), QStringLiteral("usb_headset.monitor")}, 1500ms);
    EXPECT_GT(rms(heard[0]), 0.02);
    EXPECT_EQ(rms(heard[1]), 0.0);

    wait(app::DesktopCall::stop());
    EXPECT_FALSE(player.playing());
    EXPECT_EQ(playingStreams(), QString());
    // DesktopCall was given pointers to locals of this test, so they are taken back before those
    // objects go out of scope.
    app::DesktopCall::configure({});
}

} // namespace
} // namespace zadi::test
