// Every malformed call to the audio host fails with a channel error and leaves the host working.

#include "doubles/manual_clock.h"
#include "host/audio_channel.h"

#include "eventloop/wait.h"

#include <gtest/gtest.h>

using zadi::host::AudioChannel;
using zadi::host::ChannelError;

namespace {

// A row of the table at the end. An argument written as {} is an invalid QVariant, meaning no
// argument was passed; that differs from an empty QVariantMap(), and rows use both. The code field
// is the exact error code the call must fail with.
struct BadCall {
    const char* name;
    QString method;
    QVariant argument;
    QString code;
};

// Wraps mixed value types in QVariant so that a row can spell its argument inline. insert()
// replaces, so of two entries with the same key the later one wins.
QVariantMap map(std::initializer_list<std::pair<QString, QVariant>> entries) {
    QVariantMap result;
    for (const auto& [key, value] : entries) {
        result.insert(key, value);
    }
    return result;
}

const QString bad = QStringLiteral("bad_arguments");
const QString unknown = QStringLiteral("not_implemented");
// Fills the path slot in rows whose fault is in another field; in RingStartPathList it is wrapped
// in a list, and that is the fault.
const QString wav = QStringLiteral("/tmp/ringtone.wav");

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// BadCall. Without it a failing case would print the raw bytes of the struct instead of its name.
void PrintTo(const BadCall& call, std::ostream* out) {
    *out << call.name;
}

// Holds no state: the test body builds a new clock and channel for every row, so one bad call
// cannot affect the next.
class AudioChannelArguments : public ::testing::TestWithParam<BadCall> {};

TEST_P(AudioChannelArguments, FailWithAChannelError) {
    // Declared before the channel that is built on it, so it is destroyed after it.
    zadi::platform::ManualClock clock;
    AudioChannel channel(clock);
    const BadCall& call = GetParam();
    try {
        // The catch below depends on wait() rethrowing what the task threw.
        zadi::test::wait(channel.invoke(call.method, call.argument));
        // FAIL() returns from the test, so a call that answers skips the check at the end. An
        // exception of another type is not caught here and GoogleTest reports it as a failure.
        FAIL() << "answered instead of failing";
    } catch (const ChannelError& error) {
        // The code must match exactly, while the message only has to have some text, so its
        // wording can change freely.
        EXPECT_EQ(error.code(), call.code);
        EXPECT_FALSE(error.message().isEmpty());
    }
    // The host still answers a good call afterwards.
    EXPECT_EQ(zadi::test::wait(channel.invoke(QStringLiteral("micLevel"))).toDouble(), 0.0);
}

// The lambda at the end makes each name the suffix of its test, so names must be unique and hold
// only letters, digits and underscores. Method names are case-sensitive ("Devices" is unknown,
// "devices" is not), and values are not converted: the text "false" and the number 0 are both
// refused for muted.
INSTANTIATE_TEST_SUITE_P(
    Calls, AudioChannelArguments,
    ::testing::Values(
        BadCall{"UnknownMethod", QStringLiteral("playFile"), {}, unknown},
        BadCall{"EmptyMethod", QString(), {}, unknown},
        BadCall{"MethodInOtherCase", QStringLiteral("Devices"), {}, unknown},
        BadCall{"DevicesWithArgument", QStringLiteral("devices"), QVariantMap(), bad},
        BadCall{"DefaultsWithText", QStringLiteral("defaults"), QStringLiteral("x"), bad},
        BadCall{"MicLevelWithNumber", QStringLiteral("micLevel"), 1, bad},
        BadCall{"RingStopWithMap", QStringLiteral("ringStop"), QVariantMap(), bad},
        BadCall{"MicTestStopWithList", QStringLiteral("micTestStop"), QVariantList(), bad},
        BadCall{"MicInfoWithoutArgument", QStringLiteral("micInfo"), {}, bad},
        BadCall{"MicInfoWithText", QStringLiteral("micInfo"), QStringLiteral("mic"), bad},
        BadCall{"MicInfoWithoutDeviceId", QStringLiteral("micInfo"), QVariantMap(), bad},
        BadCall{"MicInfoDeviceIdNumber", QStringLiteral("micInfo"),
                map({{QStringLiteral("deviceId"), 3}}), bad},
        BadCall{"MicInfoDeviceIdNull", QStringLiteral("micInfo"),
                map({{QStringLiteral("deviceId"), QVariant::fromValue(nullptr)}}), bad},
        BadCall{"MicSetMuteWithoutMuted", QStringLiteral("micSetMute"),
                map({{QStringLiteral("deviceId"), QString()}}), bad},
        BadCall{"MicSetMuteMutedText", QStringLiteral("micSetMute"),
                map({{QStringLiteral("deviceId"), QString()},
                     {QStringLiteral("muted"), QStringLiteral("false")}}),
                bad},
        BadCall{"MicSetMuteMutedNumber", QStringLiteral("micSetMute"),
                map({{QStringLiteral("deviceId"), QString()}, {QStringLiteral("muted"), 0}}), bad},
        BadCall{"RingStartWithoutArgument", QStringLiteral("ringStart"), {}, bad},
        BadCall{"RingStartWithoutPath", QStringLiteral("ringStart"),
                map({{QStringLiteral("deviceId"), QString()}, {QStringLiteral("loop"), true}}),
                bad},
        BadCall{"RingStartPathList", QStringLiteral("ringStart"),
                map({{QStringLiteral("path"), QVariantList{wav}},
                     {QStringLiteral("deviceId"), QString()},
                     {QStringLiteral("loop"), true}}),
                bad},
        BadCall{"RingStartWithoutDeviceId", QStringLiteral("ringStart"),
                map({{QStringLiteral("path"), wav}, {QStringLiteral("loop"), true}}), bad},
        BadCall{"RingStartWithoutLoop", QStringLiteral("ringStart"),
                map({{QStringLiteral("path"), wav}, {QStringLiteral("deviceId"), QString()}}), bad},
        BadCall{"RingStartLoopText", QStringLiteral("ringStart"),
                map({{QStringLiteral("path"), wav},
                     {QStringLiteral("deviceId"), QString()},
                     {QStringLiteral("loop"), QStringLiteral("true")}}),
                bad},
        BadCall{"MicTestStartDeviceIdBool", QStringLiteral("micTestStart"),
                map({{QStringLiteral("deviceId"), true}}), bad}),
    [](const auto& test) { return std::string(test.param.name); });

} // namespace
