// A day of calls in one process: every thread, descriptor and byte of heap a call takes is given
// back when it ends, so the hundredth call finds the process as the first one left it.

#include "call_fixture.h"
#include "process/process_figures.h"

#include <gtest/gtest.h>

#include <iostream>

namespace zadi::media {
namespace {

using namespace std::chrono_literals;
using test::CallMedia;
using test::hearsTone;
using test::SinkProbe;
using zadi::test::ProcessFigures;

// GStreamer's streaming threads come from a shared pool that keeps some idle between calls (up
// to six seen); a call that leaked threads would leave a hundred.
constexpr int idlePoolThreads = 6;
// Caches that fill during the first few calls (types, caps, the sound server's client): about
// 0.7 MiB was seen; one ended call that kept its engine held about 0.6 MiB.
constexpr std::size_t warmUpHeap = 2 * 1024 * 1024;

TEST_F(CallMedia, AHundredCallsGiveBackEveryThreadDescriptorAndByteTheyTook) {
    constexpr int calls = 100;
    auto call = [&](bool listenToIt) {
        auto a = session("tone:1000", "spk_a");
        auto b = session("tone:600", "spk_b");
        connect(*a, *b);
        if (listenToIt) {
            SinkProbe atB("spk_b");
            EXPECT_TRUE(hearsTone(listen(atB, 1000)));
        }
    };
    call(true);
    const ProcessFigures first = ProcessFigures::now();
    for (int i = 2; i < calls; ++i) {
        call(false);
        ASSERT_FALSE(HasFatalFailure()) << "call " << i;
    }
    call(true);
    // The last call's threads end and close their sockets as its objects go, a moment later.
    ProcessFigures last;
    waitUntil(
        [&] {
            last = ProcessFigures::now();
            return last.threadCount() <= first.threadCount() + idlePoolThreads &&
                   last.descriptorCount() <= first.descriptorCount();
        },
        10s);
    std::cout << "after the first call: " << first << "\nafter call " << calls << ": " << last
              << "\n";
    RecordProperty(
        "heap_growth_kib",
        std::to_string((std::int64_t(last.heapBytes) - std::int64_t(first.heapBytes)) / 1024));
    EXPECT_LE(last.threadCount(), first.threadCount() + idlePoolThreads) << grownSince(first, last);
    EXPECT_LE(last.descriptorCount(), first.descriptorCount()) << grownSince(first, last);
    EXPECT_LT(last.heapBytes, first.heapBytes + warmUpHeap) << first << " -> " << last;
    EXPECT_TRUE(failures_.empty()) << failureText();
}

// A far end that hangs up just as it answers: the engine is still applying the answer when the
// call closes.
TEST_F(CallMedia, CallsClosedWhileTheAnswerIsAppliedGiveBackWhatTheyTook) {
    auto call = [&] {
        auto a = session("tone:1000", "spk_a");
        auto b = session("tone:600", "spk_b");
        const SdpResult offer = QCoro::waitFor(a->createOffer());
        ASSERT_TRUE(offer.ok()) << offer.error;
        const SdpResult answer = QCoro::waitFor(b->createAnswer(offer.sdp));
        ASSERT_TRUE(answer.ok()) << answer.error;
        auto applying = a->applyAnswer(answer.sdp);
        a->close();
        b->close();
        QCoro::waitFor(std::move(applying));
    };
    call();
    const ProcessFigures first = ProcessFigures::now();
    for (int i = 0; i < 30; ++i) {
        call();
        ASSERT_FALSE(HasFatalFailure());
    }
    ProcessFigures last;
    waitUntil(
        [&] {
            last = ProcessFigures::now();
            return last.threadCount() <= first.threadCount() + idlePoolThreads &&
                   last.descriptorCount() <= first.descriptorCount();
        },
        10s);
    std::cout << "after the first call: " << first << "\nafter the last: " << last << "\n";
    EXPECT_LE(last.threadCount(), first.threadCount() + idlePoolThreads) << grownSince(first, last);
    EXPECT_LE(last.descriptorCount(), first.descriptorCount()) << grownSince(first, last);
    EXPECT_LT(last.heapBytes, first.heapBytes + warmUpHeap) << first << " -> " << last;
}

} // namespace
} // namespace zadi::media
