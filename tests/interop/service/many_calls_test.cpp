// A working day in one process: the program's telephony service takes and places call after
// call through the rig with real media, and what each call took (threads, descriptors, heap)
// is given back once it ends.

#include "phone.h"
#include "process/process_figures.h"
#include "rig.h"
#include "sip/call/call.h"
#include "sip/ua/user_agent.h"

#include <gtest/gtest.h>

#include <iostream>

using namespace std::chrono_literals;

namespace zadi::interop {
namespace {

using zadi::test::ProcessFigures;

// Extension 202 in the same process: answers every call it gets, places calls when asked.
class Colleague {
public:
    Colleague()
        : media_(media::MediaEngineSettings{}, clock_)
        , ua_(clock_) {
        ua_.setMediaFactory(
            [this](const media::AudioConstraints& c) { return media_.createSession(c); });
        QObject::connect(&ua_, &sip::UserAgent::newCall, [this](sip::Call* call) {
            if (call->direction() != sip::CallDirection::Incoming)
                return;
            QObject::connect(call, &sip::Call::event, [call, this](const sip::CallEvent& e) {
                if (e.state == sip::CallState::Progress)
                    call->answer(tone());
            });
        });
        sip::UserAgentSettings settings;
        settings.wsUrl = QUrl(Rig::wssUrl());
        settings.acceptInvalidCertificates = true;
        settings.sipUri = QStringLiteral("sip:202@pbx.test");
        settings.authUser = QStringLiteral("202");
        settings.password = Rig::password(QStringLiteral("202"));
        ua_.start(settings);
    }
    ~Colleague() {
        ua_.unregister();
        ua_.stop();
    }
    bool registered() const {
        return ua_.registrationState() == sip::RegistrationState::Registered;
    }
    void call(const QString& target) { ua_.call(target, tone()); }
    void hangupAll() {
        for (sip::Call* c : ua_.calls())
            c->hangup();
    }
    bool idle() const { return ua_.calls().empty(); }

private:
    static media::AudioConstraints tone() {
        media::AudioConstraints c;
        c.captureDevice = "tone:600";
        return c;
    }
    platform::SystemClock clock_;
    media::MediaEngine media_;
    sip::UserAgent ua_;
};

// What may differ between two looks with nothing left behind: GStreamer's streaming threads
// come from a shared pool that keeps some idle between calls (up to six seen), and the HTTP
// client of the heartbeats starts a thread with an event descriptor of its own once it first
// sends. A call that leaked would leave forty of anything it leaked.
constexpr int spareThreads = 8;
constexpr int spareDescriptors = 2;
// What fills once (types, caps) and the history of the calls: about 0.7 MiB over forty calls; a
// call that kept its media held about 0.6 MiB.
constexpr std::size_t warmUpHeap = 2 * 1024 * 1024;

TEST(ManyCalls, FortyCallsBothWaysGiveBackWhatTheyTook) {
    Phone phone;
    phone.boot({Phone::account("201")});
    ASSERT_TRUE(phone.waitRegistered("acct-201", 15s));
    Colleague colleague;
    ASSERT_TRUE(spinUntil([&] { return colleague.registered(); }, 15s));
    app::SipService& sip = phone.service();
    phone.run(sip.setAutoAnswer(true));

    constexpr int calls = 40;
    ProcessFigures first;
    for (int i = 1; i <= calls; ++i) {
        const bool outgoing = i % 2 == 1;
        if (outgoing) {
            phone.run(sip.call(QStringLiteral("202")));
        } else {
            colleague.call(QStringLiteral("sip:201@pbx.test"));
            ASSERT_TRUE(spinUntil([&] { return sip.isIncoming(); }, 15s)) << "call " << i;
            phone.clock().advance(1200ms); // auto-answer
        }
        ASSERT_TRUE(spinUntil([&] { return sip.isConnected(); }, 15s))
            << "call " << i << ": " << phone.callStates.join(u' ').toStdString();
        // Eleven seconds of the call on the phone's clock: duration ticks and a statistics sample.
        for (int second = 0; second < 11; ++second)
            phone.clock().advance(1s);
        if (outgoing)
            sip.hangup();
        else
            colleague.hangupAll();
        ASSERT_TRUE(spinUntil([&] { return !sip.hasCurrentCall() && colleague.idle(); }, 15s))
            << "call " << i;
        // The figures once each direction has been taken once.
        if (i == 2) {
            spinFor(200ms);
            first = ProcessFigures::now();
        }
    }
    EXPECT_EQ(sip.history().size(), calls);
    // The last call's threads end and close their sockets as its objects go, a moment later.
    ProcessFigures last;
    spinUntil(
        [&] {
            last = ProcessFigures::now();
            return last.threadCount() <= first.threadCount() + spareThreads &&
                   last.descriptorCount() <= first.descriptorCount() + spareDescriptors;
        },
        10s);
    std::cout << "after the second call: " << first << "\nafter call " << calls << ": " << last
              << std::endl;
    EXPECT_LE(last.threadCount(), first.threadCount() + spareThreads) << grownSince(first, last);
    EXPECT_LE(last.descriptorCount(), first.descriptorCount() + spareDescriptors)
        << grownSince(first, last);
    EXPECT_LT(last.heapBytes, first.heapBytes + warmUpHeap) << first << " -> " << last;
}

} // namespace
} // namespace zadi::interop
