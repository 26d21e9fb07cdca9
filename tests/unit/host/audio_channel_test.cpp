// The audio host against a real sound server: a private PulseAudio daemon with two null sinks
// (a speaker and a ringer box) and a virtual headset microphone.

#include "doubles/manual_clock.h"
#include "host/audio_channel.h"
#include "host/ringtone_path.h"
#include "platform/debug_log.h"
#include "pulse_daemon.h"

#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "eventloop/wait.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using zadi::host::AudioChannel;
using zadi::host::ChannelError;
using zadi::test::PulseDaemon;
using zadi::test::rms;
using zadi::test::tonePower;

namespace {

// Calls the audio channel by method name, as its clients do, and checks the effect on a running
// PulseAudio daemon. The answers are compared with what pactl reports and with sound recorded from
// the sink monitors, so a reply that is right while the server is wrong still fails. The fixture
// starts a daemon with a known set of devices and points the environment at it before the first
// call. Since the server is a separate process, the tests wait in real time for its signals and
// audio; the manual clock does not move it.
QVariantMap device(const char* id, const char* label) {
    return {{QStringLiteral("id"), QString::fromUtf8(id)},
            {QStringLiteral("label"), QString::fromUtf8(label)}};
}

// Builds the argument map of a call; when a key is repeated, the later value wins.
QVariantMap args(std::initializer_list<std::pair<QString, QVariant>> entries) {
    QVariantMap result;
    for (const auto& [key, value] : entries) {
        result.insert(key, value);
    }
    return result;
}

QVariantMap ringArgs(const QString& path, const QString& deviceId) {
    return args({{QStringLiteral("path"), path},
                 {QStringLiteral("deviceId"), deviceId},
                 {QStringLiteral("loop"), true}});
}

class AudioHost : public ::testing::Test {
protected:
    // Whatever is played into the sink headset_feed comes out of headset_mic, which is how a test
    // speaks into the microphone. That feed is a sink too, so it also shows up among the outputs.
    static zadi::test::PulseConfig config() {
        return {.sinks = {{QStringLiteral("speaker"), QStringLiteral("Alto-falante")},
                          {QStringLiteral("ringer_box"), QStringLiteral("Campainha USB")}},
                .mics = {{QStringLiteral("headset_mic"), QStringLiteral("Microfone do headset"),
                          QStringLiteral("headset_feed")}},
                .defaultSink = QStringLiteral("speaker"),
                .defaultSource = QStringLiteral("headset_mic")};
    }

    // The channel member is already constructed when this body runs, so the environment has to be
    // set before the first invoke, not before the channel exists.
    AudioHost() { pulse.exportEnvironment(); }

    // Blocks until the reply arrives. A call the host rejects comes out of here as a thrown
    // ChannelError.
    QVariant call(const QString& method, const QVariant& argument = {}) {
        return zadi::test::wait(channel.invoke(method, argument));
    }

    // The streams playing on any sink, one line each.
    QString playingStreams() const {
        return pulse
            .pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sink-inputs")})
            .trimmed();
    }

    // Declared before the channel so that it is destroyed after it: the server outlives its
    // client.
    PulseDaemon pulse{config()};
    zadi::platform::ManualClock clock;
    AudioChannel channel{clock};
};

TEST_F(AudioHost, ListsCaptureDevicesWithoutMonitorsAndSinksAsOutputs) {
    const QVariantMap devices = call(QStringLiteral("devices")).toMap();
    // Each sink also has a monitor source that could be captured from; the list must contain the
    // real microphone alone.
    EXPECT_EQ(devices.value(QStringLiteral("inputs")).toList(),
              QVariantList{device("headset_mic", "Microfone do headset")});
    EXPECT_EQ(
        devices.value(QStringLiteral("outputs")).toList(),
        (QVariantList{device("speaker", "Alto-falante"), device("ringer_box", "Campainha USB"),
                      device("headset_feed", "Microfone do headset (feed)")}));

    // The ringer has no default of its own in the server, so it follows the default sink, like the
    // output.
    const QVariantMap expected{{QStringLiteral("input"), QStringLiteral("headset_mic")},
                               {QStringLiteral("output"), QStringLiteral("speaker")},
                               {QStringLiteral("ringer"), QStringLiteral("speaker")}};
    EXPECT_EQ(call(QStringLiteral("defaults")).toMap(), expected);
}

TEST_F(AudioHost, NoticesDevicesPluggedAndUnpluggedAndDefaultsChanged) {
    QSignalSpy changed(&channel, &AudioChannel::devicesChanged);
    call(QStringLiteral("devices")); // connected and watching

    // pactl prints the index of the loaded module, which is needed further down to unload exactly
    // this sink.
    const QString module =
        pulse
            .pactl({QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                    QStringLiteral("sink_name=usb_headset")})
            .trimmed();
    ASSERT_TRUE(changed.wait(5000));
    // Asks the host again on every use, so each check sees the list as it stands after the latest
    // change.
    const auto outputIds = [&] {
        QStringList ids;
        for (const QVariant& item :
             call(QStringLiteral("devices")).toMap().value(QStringLiteral("outputs")).toList()) {
            ids << item.toMap().value(QStringLiteral("id")).toString();
        }
        return ids;
    };
    EXPECT_TRUE(outputIds().contains(QStringLiteral("usb_headset")));

    changed.clear();
    pulse.pactl({QStringLiteral("set-default-sink"), QStringLiteral("usb_headset")});
    ASSERT_TRUE(changed.wait(5000));
    EXPECT_EQ(call(QStringLiteral("defaults")).toMap().value(QStringLiteral("ringer")),
              QStringLiteral("usb_headset"));

    changed.clear();
    // Unplugs the sink that is the default at this moment, so the defaults must fall back to the
    // speaker as well as the list losing an entry.
    pulse.pactl({QStringLiteral("unload-module"), module});
    ASSERT_TRUE(changed.wait(5000));
    EXPECT_FALSE(outputIds().contains(QStringLiteral("usb_headset")));
    EXPECT_EQ(call(QStringLiteral("defaults")).toMap().value(QStringLiteral("output")),
              QStringLiteral("speaker"));
}

TEST_F(AudioHost, MuteRoundTripOnTheNamedAndTheDefaultMicrophone) {
    const auto info = [&](const char* id) {
        return call(QStringLiteral("micInfo"),
                    args({{QStringLiteral("deviceId"), QString::fromUtf8(id)}}))
            .toMap();
    };
    const auto setMute = [&](const char* id, bool muted) {
        return call(QStringLiteral("micSetMute"),
                    args({{QStringLiteral("deviceId"), QString::fromUtf8(id)},
                          {QStringLiteral("muted"), muted}}));
    };
    EXPECT_EQ(info("headset_mic"),
              (QVariantMap{{QStringLiteral("muted"), false}, {QStringLiteral("volume"), 1.0}}));

    // The answer says whether the change was applied, not the new state: unmuting further down
    // answers true as well.
    EXPECT_EQ(setMute("headset_mic", true), QVariant(true));
    EXPECT_EQ(info("headset_mic").value(QStringLiteral("muted")), QVariant(true));
    // Asks the server directly, so the test does not rely on the host's own account of the mute.
    EXPECT_TRUE(pulse.pactl({QStringLiteral("get-source-mute"), QStringLiteral("headset_mic")})
                    .contains(QStringLiteral("yes")));

    // "" is the default microphone, which is the headset here.
    EXPECT_EQ(setMute("", false), QVariant(true));
    EXPECT_EQ(info("").value(QStringLiteral("muted")), QVariant(false));
    EXPECT_TRUE(pulse.pactl({QStringLiteral("get-source-mute"), QStringLiteral("headset_mic")})
                    .contains(QStringLiteral("no")));

    pulse.pactl({QStringLiteral("set-source-volume"), QStringLiteral("headset_mic"),
                 QStringLiteral("50%")});
    // Volume is a fraction where 100% is 1.0, so 50% reads as about 0.5; the tolerance absorbs the
    // server's rounding.
    EXPECT_NEAR(info("headset_mic").value(QStringLiteral("volume")).toDouble(), 0.5, 0.01);

    // An absent microphone: no state to report, nothing to mute.
    EXPECT_EQ(setMute("unplugged_mic", false), QVariant(false));
    try {
        // Reading an absent device throws, while muting it answers false, so callers have to
        // handle the two differently.
        info("unplugged_mic");
        FAIL() << "micInfo answered for an absent device";
    } catch (const ChannelError& error) {
        EXPECT_EQ(error.code(), QStringLiteral("device_not_found"));
    }
}

TEST_F(AudioHost, RingtoneLoopsOnTheChosenSinkOnlyUntilStopped) {
    const QString path = zadi::host::ringtonePath();
    ASSERT_TRUE(QFile::exists(path)) << path.toStdString();
    ASSERT_EQ(call(QStringLiteral("ringStart"), ringArgs(path, QStringLiteral("ringer_box"))),
              QVariant(true));

    // Three seconds cover one and a half passes of the two-second loop.
    const auto heard = pulse.record(
        {QStringLiteral("ringer_box.monitor"), QStringLiteral("speaker.monitor")}, 3000ms);
    const auto& ringer = heard[0];
    const auto& speaker = heard[1];
    // Must be an ASSERT: the slices below reach two seconds back from the end and would start
    // before the buffer if the recording were shorter.
    ASSERT_GT(ringer.size(), 2u * PulseDaemon::sampleRate);
    EXPECT_GT(rms(ringer), 0.02);
    // Exactly zero is a fair demand, because the monitor of a null sink that nobody plays to
    // yields pure silence.
    EXPECT_EQ(rms(speaker), 0.0);
    // The ringtone is recognised by its tones at 880 and 660 Hz. 1500 Hz serves as the reference
    // for what is not in it, and each tone must carry over 20 times its power.
    EXPECT_GT(tonePower(ringer, 880, PulseDaemon::sampleRate),
              20 * tonePower(ringer, 1500, PulseDaemon::sampleRate));
    EXPECT_GT(tonePower(ringer, 660, PulseDaemon::sampleRate),
              20 * tonePower(ringer, 1500, PulseDaemon::sampleRate));
    // Still ringing after the first pass ended: the loop went round.
    const std::vector<std::int16_t> lastSecond(ringer.end() - PulseDaemon::sampleRate,
                                               ringer.end());
    const std::vector<std::int16_t> secondBeforeLast(ringer.end() - 2 * PulseDaemon::sampleRate,
                                                     ringer.end() - PulseDaemon::sampleRate);
    // The tones are not spread evenly over the two-second loop, so the louder of the last two
    // seconds must be clearly audible, while the other just must not be fully silent.
    EXPECT_GT(std::max(rms(lastSecond), rms(secondBeforeLast)), 0.02);
    EXPECT_GT(std::min(rms(lastSecond), rms(secondBeforeLast)), 0.0);

    EXPECT_FALSE(call(QStringLiteral("ringStop")).isValid());
    // Checks on the server that the stream is gone from every sink, not merely silent.
    EXPECT_EQ(playingStreams(), QString());
}

TEST_F(AudioHost, RingtoneWithAnEmptyDeviceRingsOnTheDefaultSink) {
    ASSERT_EQ(call(QStringLiteral("ringStart"), ringArgs(zadi::host::ringtonePath(), QString())),
              QVariant(true));
    const auto heard = pulse.record(
        {QStringLiteral("speaker.monitor"), QStringLiteral("ringer_box.monitor")}, 800ms);
    // The recordings come back in the order the monitors were named, so index 0 is the default
    // sink here, unlike in the test above.
    EXPECT_GT(rms(heard[0]), 0.02);
    EXPECT_EQ(rms(heard[1]), 0.0);
    call(QStringLiteral("ringStop"));
}

TEST_F(AudioHost, RingtoneThatCannotPlayAnswersFalseAndLogsWhy) {
    QTemporaryDir dir;
    QFile text(dir.filePath(QStringLiteral("notes.wav")));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("this is not a sound file\n");
    text.close();
    auto log = std::make_shared<zadi::platform::MemoryLogSink>();
    zadi::platform::DebugLog::setSink(log);

    // In order: a file that does not exist, a relative path, a directory, a file that is not
    // sound, a sink that is absent, and a microphone given as the sink.
    const std::pair<QString, QString> cases[] = {
        {dir.filePath(QStringLiteral("missing.wav")), QStringLiteral("ringer_box")},
        {QStringLiteral("ringtone.wav"), QStringLiteral("ringer_box")},
        {dir.path(), QStringLiteral("ringer_box")},
        {text.fileName(), QStringLiteral("ringer_box")},
        {zadi::host::ringtonePath(), QStringLiteral("unplugged_box")},
        {zadi::host::ringtonePath(), QStringLiteral("headset_mic")},
    };
    for (const auto& [path, deviceId] : cases) {
        EXPECT_EQ(call(QStringLiteral("ringStart"), ringArgs(path, deviceId)), QVariant(false))
            << path.toStdString() << " on " << deviceId.toStdString();
    }
    // Detaches the memory sink before the checks, so what they read is just what the six attempts
    // logged.
    zadi::platform::DebugLog::setSink(nullptr);
    // One line per failed attempt: a case that logged twice or stayed quiet would change the
    // count.
    EXPECT_EQ(log->lines.size(), std::size(cases));
    for (const QString& line : log->lines) {
        EXPECT_TRUE(line.startsWith(QStringLiteral("audio: campainha nativa falhou: ")))
            << line.toStdString();
    }
    EXPECT_EQ(playingStreams(), QString());
}

TEST_F(AudioHost, LevelMeterRisesWithAToneOnTheMicrophone) {
    ASSERT_EQ(call(QStringLiteral("micTestStart"),
                   args({{QStringLiteral("deviceId"), QStringLiteral("headset_mic")}})),
              QVariant(true));
    zadi::test::spinFor(300ms);
    const double quiet = call(QStringLiteral("micLevel")).toDouble();
    // Nothing plays into the feed yet, so the microphone delivers digital silence and the meter
    // must rest at exactly zero.
    EXPECT_EQ(quiet, 0.0);

    // A sine at a quarter of full scale: RMS about -15 dBFS, three quarters of the meter.
    const auto player =
        pulse.play(QStringLiteral("headset_feed"), PulseDaemon::tone(440, 0.25, 3000ms));
    double loud = 0.0;
    // Polls for up to 30 times 100 ms, the length of the tone, since the sound takes a while to
    // reach the meter. 0.7 is the lower edge of the range accepted below.
    for (int i = 0; i < 30 && loud < 0.7; ++i) {
        zadi::test::spinFor(100ms);
        loud = call(QStringLiteral("micLevel")).toDouble();
    }
    // The RMS of the sine is 0.25 / sqrt(2), about 0.177, or -15.05 dB. On a linear scale of 60 dB
    // that is 44.95 / 60, about 0.749.
    EXPECT_NEAR(loud, 0.75, 0.05);

    EXPECT_FALSE(call(QStringLiteral("micTestStop")).isValid());
    // Once the test has stopped, the level returns to zero even though the tone may still be
    // playing.
    EXPECT_EQ(call(QStringLiteral("micLevel")).toDouble(), 0.0);
}

TEST_F(AudioHost, LevelMeterOnAnAbsentMicrophoneAnswersFalse) {
    EXPECT_EQ(call(QStringLiteral("micTestStart"),
                   args({{QStringLiteral("deviceId"), QStringLiteral("unplugged_mic")}})),
              QVariant(false));
    // Reading the level without a running test gives zero rather than an error.
    EXPECT_EQ(call(QStringLiteral("micLevel")).toDouble(), 0.0);
}

TEST_F(AudioHost, DevicesToolPrintsTheDevicesAndDefaultsRepliesAsJson) {
    QProcess tool;
    // The tool inherits the environment of this process and so talks to the same private daemon,
    // which makes the two sets of replies comparable.
    tool.start(QStringLiteral(ZADI_CLI), {QStringLiteral("devices")});
    ASSERT_TRUE(tool.waitForFinished(30000));
    EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    // Standard output has to be pure JSON: any other text in it would make the parse fail and
    // leave an empty map.
    const QVariantMap printed =
        QJsonDocument::fromJson(tool.readAllStandardOutput()).toVariant().toMap();
    EXPECT_EQ(printed.value(QStringLiteral("devices")), call(QStringLiteral("devices")));
    EXPECT_EQ(printed.value(QStringLiteral("defaults")), call(QStringLiteral("defaults")));
    EXPECT_EQ(printed.value(QStringLiteral("defaults")).toMap().value(QStringLiteral("output")),
              QStringLiteral("speaker"));
}

TEST(AudioHostWithoutServer, FailsAsUnavailableAndRecoversWhenAServerAppears) {
    QTemporaryDir nowhere;
    // Points to a socket in an empty directory, so connecting fails whether or not the machine has
    // a sound server running.
    qputenv("PULSE_SERVER", ("unix:" + nowhere.filePath(QStringLiteral("none"))).toUtf8());
    zadi::platform::ManualClock clock;
    AudioChannel channel(clock);
    try {
        zadi::test::wait(channel.invoke(QStringLiteral("devices")));
        FAIL() << "answered without a sound server";
    } catch (const ChannelError& error) {
        EXPECT_EQ(error.code(), QStringLiteral("unavailable"));
    }

    zadi::test::PulseConfig speakerOnly;
    speakerOnly.sinks = {{QStringLiteral("speaker"), QStringLiteral("Alto-falante")}};
    // The same channel object is used again after this. A failed connection must not be
    // remembered; the next call has to read the new address and connect.
    PulseDaemon pulse(speakerOnly);
    pulse.exportEnvironment();
    const QVariantMap devices = zadi::test::wait(channel.invoke(QStringLiteral("devices"))).toMap();
    EXPECT_EQ(devices.value(QStringLiteral("outputs")).toList(),
              QVariantList{device("speaker", "Alto-falante")});
    // The one source on this server is the monitor of the speaker, which is not offered as an
    // input.
    EXPECT_EQ(devices.value(QStringLiteral("inputs")).toList(), QVariantList{});
    // Only monitors to capture from: no default microphone is reported.
    EXPECT_FALSE(zadi::test::wait(channel.invoke(QStringLiteral("defaults")))
                     .toMap()
                     .contains(QStringLiteral("input")));
}

} // namespace
