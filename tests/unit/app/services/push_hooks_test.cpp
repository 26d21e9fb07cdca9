// The push messaging and foreground-service hooks, inert on the desktop.

#include "service_fixture.h"

#include "app/services/fcm_service.h"
#include "app/services/foreground_task.h"

#include <gtest/gtest.h>

using zadi::app::FcmService;
using zadi::app::ForegroundServiceManager;
using zadi::app::IncomingCallPush;

namespace {

// Drives the call-push reader, the background push handler and the foreground-service manager
// where no push service runs behind them. Coroutine results go through wait(), which brings a
// failure inside the task back to the test as an exception. The resync action and the task handler
// are reached through static functions, so they outlive a single test.
TEST(FcmService, ReadsIncomingCallDataWithDefaults) {
    EXPECT_EQ(FcmService::readIncomingCall({{"type", "incoming_call"}}),
              (IncomingCallPush{"push", "Chamada recebida", ""}));
    EXPECT_EQ(
        FcmService::readIncomingCall(
            {{"type", "incoming_call"}, {"callId", "c-9"}, {"caller", "Ana"}, {"handle", "201"}}),
        (IncomingCallPush{"c-9", "Ana", "201"}));
    // The type is judged before the other values, so the numeric callId that fails an incoming
    // call does no harm here.
    EXPECT_FALSE(FcmService::readIncomingCall({{"type", "message"}, {"callId", 5}}));
    EXPECT_FALSE(FcmService::readIncomingCall({{"callId", "c-9"}}));
    EXPECT_THROW(FcmService::readIncomingCall({{"type", "incoming_call"}, {"callId", 5}}),
                 std::invalid_argument);
    EXPECT_THROW(FcmService::readIncomingCall({{"type", "incoming_call"}, {"handle", QVariant()}}),
                 std::invalid_argument);
}

TEST(FcmService, IsInertOnTheDesktop) {
    zadi::test::wait(FcmService::init());
    EXPECT_FALSE(FcmService::pushToken());
    zadi::test::wait(zadi::app::fcmBackgroundHandler({{"type", "incoming_call"}}));
    EXPECT_THROW(zadi::test::wait(zadi::app::fcmBackgroundHandler(
                     {{"type", "incoming_call"}, {"caller", QStringList{"x"}}})),
                 std::invalid_argument);

    int resyncs = 0;
    FcmService::setResyncAction([&]() -> QCoro::Task<void> {
        ++resyncs;
        co_return;
    });
    zadi::test::wait(FcmService::resyncAction()());
    EXPECT_EQ(resyncs, 1);
    // The stored lambda refers to the local resyncs, so it must be dropped before this test
    // returns.
    FcmService::setResyncAction({});
}

TEST(ForegroundServiceManager, StartsNothingAndInstallsTheKeepAliveHandlerWhenRun) {
    const auto* before = ForegroundServiceManager::taskHandler();
    zadi::test::wait(ForegroundServiceManager::start());
    // Compared with the earlier handler, not with null, because _startCallback() may already have
    // run in this process.
    EXPECT_EQ(ForegroundServiceManager::taskHandler(), before);
    ForegroundServiceManager::_startCallback();
    EXPECT_NE(ForegroundServiceManager::taskHandler(), nullptr);
}

} // namespace
