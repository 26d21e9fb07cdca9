// Reading the audio constraint value a call is placed or answered with.

#include "media/audio_constraints.h"

#include <QVariantList>
#include <QVariantMap>

#include <gtest/gtest.h>

namespace zadi::media {
namespace {

TEST(AudioConstraints, MapGivesDevicesAndSwitches) {
    // The microphone comes from "sourceId" inside the "optional" list, the speaker from "deviceId"
    // at the top. Since the switches default to on, the false one proves that the map is read.
    const QVariantMap value{
        {"optional", QVariantList{QVariantMap{{"sourceId", "mic.usb"}}}},
        {"deviceId", "headset.sink"},
        {"echoCancellation", true},
        {"noiseSuppression", false},
        {"autoGainControl", true},
    };
    const auto c = AudioConstraints::fromValue(value);
    EXPECT_EQ(c.captureDevice, "mic.usb");
    EXPECT_EQ(c.playoutDevice, "headset.sink");
    EXPECT_TRUE(c.echoCancellation);
    EXPECT_FALSE(c.noiseSuppression);
    EXPECT_TRUE(c.autoGainControl);
}

TEST(AudioConstraints, TrueAndOddValuesGiveDefaults) {
    // Neither a plain false nor a value of the wrong type changes anything: the number 5 does not
    // become a device called "5", and the text "no" does not turn the canceller off. An empty
    // device name stands for no choice made.
    for (const QVariant& value :
         {QVariant(true), QVariant(false), QVariant(QStringLiteral("mic")), QVariant(),
          QVariant(
              QVariantMap{{"optional", "mic"}, {"deviceId", 5}, {"echoCancellation", "no"}})}) {
        const auto c = AudioConstraints::fromValue(value);
        EXPECT_EQ(c.captureDevice, "");
        EXPECT_EQ(c.playoutDevice, "");
        EXPECT_TRUE(c.echoCancellation);
        EXPECT_TRUE(c.noiseSuppression);
        EXPECT_TRUE(c.autoGainControl);
    }
}

} // namespace
} // namespace zadi::media
