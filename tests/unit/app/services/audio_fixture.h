#pragma once
// Base of the audio service tests: a scripted native audio channel describing a machine with a
// headset, a webcam microphone, speakers and a USB headset; preferences in memory; a manual
// clock; the debug log captured.

#include "service_fixture.h"

#include "app/services/audio/audio_devices.h"
#include "doubles/fake_method_channel.h"
#include "doubles/manual_clock.h"
#include "doubles/memory_preferences.h"
#include "platform/debug_log.h"

#include <QStringList>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <memory>

namespace zadi::test {

inline QVariantMap device(const QString& id, const QString& label) {
    return {{QStringLiteral("id"), id}, {QStringLiteral("label"), label}};
}

class AudioTest : public testing::Test {
protected:
    void SetUp() override {
        platform::DebugLog::setSink(log_);
        standardHost();
    }
    void TearDown() override { platform::DebugLog::setSink(nullptr); }

    // The machine's usual devices, defaults and microphone state.
    void standardHost() {
        host({device(QStringLiteral("headset_mic"), QStringLiteral("Microfone do headset")),
              device(QStringLiteral("webcam_mic"), QStringLiteral("Microfone da webcam"))},
             {device(QStringLiteral("speakers"), QStringLiteral("Alto-falantes")),
              device(QStringLiteral("usb_headset"), QStringLiteral("Headset USB"))},
             {{QStringLiteral("input"), QStringLiteral("webcam_mic")},
              {QStringLiteral("output"), QStringLiteral("speakers")},
              {QStringLiteral("ringer"), QStringLiteral("speakers")}});
        channel_.reply(QStringLiteral("micInfo"), QVariantMap{{QStringLiteral("muted"), false},
                                                              {QStringLiteral("volume"), 0.8}});
    }

    // What the native side lists and reports as defaults from now on.
    void host(const QVariantList& inputs, const QVariantList& outputs,
              const QVariantMap& defaults) {
        channel_.reply(
            QStringLiteral("devices"),
            QVariantMap{{QStringLiteral("inputs"), inputs}, {QStringLiteral("outputs"), outputs}});
        channel_.reply(QStringLiteral("defaults"), defaults);
    }

    QStringList logLines() const {
        QStringList lines;
        for (const QString& line : log_->lines)
            lines << line;
        return lines;
    }
    // The methods called on the channel so far, in order.
    QStringList methods() const {
        QStringList names;
        for (const auto& call : channel_.calls())
            names << call.method;
        return names;
    }
    QVariantMap lastArguments(const QString& method) const {
        const auto calls = channel_.callsOf(method);
        return calls.empty() ? QVariantMap{} : calls.back().arguments.toMap();
    }

    host::FakeMethodChannel channel_;
    platform::MemoryPreferences preferences_;
    platform::ManualClock clock_;
    std::shared_ptr<platform::MemoryLogSink> log_ = std::make_shared<platform::MemoryLogSink>();
    const QString ringtone_ = QStringLiteral("/opt/zadi/data/assets/ringtone.wav");
    app::AudioDevices devices_{channel_, preferences_, clock_, ringtone_};
};

} // namespace zadi::test
