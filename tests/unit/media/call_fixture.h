/*
 * Runs whole calls in one process and judges them by the frequency that reaches a speaker. SetUp()
 * starts the sound server and then the engine; a test opens sessions on named devices, joins two
 * of them with connect(), and measures with listen(). Waiting goes through pump() or
 * QCoro::waitFor(), because signals and coroutines need a running event loop. Failure reasons from
 * each session collect in failures_, and connect() leaves the last offer and answer for a test to
 * inspect.
 */
#pragma once
// Test fixture for calls between media sessions: a private sound server with microphones and
// speakers, an engine on loopback, a clock run together with the event loop, and helpers to
// connect sessions and listen to a speaker.

#include "doubles/manual_clock.h"
#include "media/media_engine.h"
#include "pulse_fixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>

namespace zadi::media::test {

using namespace std::chrono_literals;

inline ::testing::AssertionResult hearsTone(const Heard& heard) {
    return (heard.tone() ? ::testing::AssertionSuccess() : ::testing::AssertionFailure())
           << "heard " << heard;
}

inline ::testing::AssertionResult isSilent(const Heard& heard) {
    return (heard.silent() ? ::testing::AssertionSuccess() : ::testing::AssertionFailure())
           << "heard " << heard;
}

class CallMedia : public ::testing::Test {
protected:
    void SetUp() override {
        // The microphones are sinks as well: a test plays a tone into "mic_a", and a session
        // captures it from "mic_a.monitor".
        pulse_ = std::make_unique<PulseDaemon>(std::vector<std::string>{
            "mic_a", "mic_b", "spk_a", "spk_b", "spk_b2", "spk_c", "spk_d"});
        // A fatal failure here makes GoogleTest skip the test body, so no test runs with a null
        // engine_.
        ASSERT_TRUE(pulse_->running()) << "pulseaudio did not start";
        engine_ = std::make_unique<MediaEngine>(loopbackSettings(), clock_);
    }

    // Static and separate from SetUp() so that a derived fixture can take these settings, change
    // one and build a second engine on the same clock.
    static MediaEngineSettings loopbackSettings() {
        MediaEngineSettings settings;
        settings.localAddresses = {"127.0.0.1"};
        return settings;
    }

    std::unique_ptr<MediaSession> session(const std::string& capture, const std::string& playout,
                                          bool echoCancellation = false) {
        return sessionOn(*engine_, capture, playout, echoCancellation);
    }

    std::unique_ptr<MediaSession> sessionOn(MediaEngine& engine, const std::string& capture,
                                            const std::string& playout,
                                            bool echoCancellation = false) {
        AudioConstraints c;
        c.captureDevice = capture;
        c.playoutDevice = playout;
        // Only echo cancellation is left to the caller. The other two processing steps stay off,
        // since they could change the level of a steady tone that the tests measure.
        c.echoCancellation = echoCancellation;
        c.noiseSuppression = false;
        c.autoGainControl = false;
        auto s = engine.createSession(c);
        // The slot writes to the fixture's list, so a session must not outlive the fixture;
        // sessions held as locals of a test body meet this.
        QObject::connect(s.get(), &MediaSession::failed,
                         [this](const QString& reason) { failures_.push_back(reason); });
        return s;
    }

    // Runs the event loop and the test clock together for `duration` of real time.
    void pump(std::chrono::milliseconds duration) {
        QElapsedTimer timer;
        timer.start();
        qint64 seen = 0;
        while (timer.elapsed() < duration.count()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            std::this_thread::sleep_for(2ms);
            const qint64 now = timer.elapsed();
            // The clock moves by the real time measured since the last turn, not by a fixed step:
            // if a turn took 9 ms, it advances 9 ms, so timers on the test clock keep pace with
            // the audio.
            clock_.advance(std::chrono::milliseconds(now - seen));
            seen = now;
        }
    }

    bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 5s) {
        // Counts nominal 20 ms steps, so the default limit gives up to 250 pumps. The condition is
        // tested before each pump and once more after the last.
        for (auto waited = 0ms; waited < limit; waited += 20ms) {
            if (done())
                return true;
            pump(20ms);
        }
        return done();
    }

    // Offer from `a`, answer from `b`; `edit` changes each description on the wire.
    void connect(
        MediaSession& a, MediaSession& b,
        const std::function<std::string(std::string)>& edit = [](std::string s) { return s; }) {
        int up = 0;
        QObject::connect(&a, &MediaSession::connected, [&up] { ++up; });
        QObject::connect(&b, &MediaSession::connected, [&up] { ++up; });
        // The order is fixed: b can answer only an existing offer, and a can apply only an
        // existing answer. A failed ASSERT leaves connect() alone, and the calling test goes on.
        const SdpResult offer = QCoro::waitFor(a.createOffer());
        ASSERT_TRUE(offer.ok()) << offer.error << " " << failureText();
        const SdpResult answer = QCoro::waitFor(b.createAnswer(edit(offer.sdp)));
        ASSERT_TRUE(answer.ok()) << answer.error;
        const SdpResult applied = QCoro::waitFor(a.applyAnswer(edit(answer.sdp)));
        ASSERT_TRUE(applied.ok()) << applied.error;
        ASSERT_TRUE(waitUntil([&] { return up == 2; })) << "sessions did not connect";
        // Both texts are stored as the sessions produced them, before `edit`; a test that compares
        // against the edited form must apply its edit again.
        lastOffer_ = offer.sdp;
        lastAnswer_ = answer.sdp;
    }

    std::string failureText() const {
        std::string text;
        for (const QString& f : failures_)
            text += f.toStdString() + "; ";
        return text;
    }

    // What `probe` hears at `hz` over the next `span`.
    Heard listen(SinkProbe& probe, double hz, std::chrono::milliseconds span = 800ms) {
        pump(300ms); // let earlier changes reach the speaker
        // Resetting after the settling time keeps sound from before a change out of the reading.
        probe.reset();
        pump(span);
        return probe.heard(hz);
    }

    // Members are destroyed in reverse order, so the engine goes before the sound server and the
    // clock it was built with. Keep engine_ below both.
    platform::ManualClock clock_;
    std::unique_ptr<PulseDaemon> pulse_;
    std::unique_ptr<MediaEngine> engine_;
    std::vector<QString> failures_;
    std::string lastOffer_;
    std::string lastAnswer_;
};

} // namespace zadi::media::test
