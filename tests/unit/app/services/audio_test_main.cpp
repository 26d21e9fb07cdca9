// Test entry for the audio services: channel replies, D-Bus messages, GStreamer and libpulse
// callbacks all arrive through a running Qt application's event loop. The notification tests
// own the notification server's name, so each test process gets a session bus of its own.

#include "private_session_bus.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    zadi::testing::PrivateSessionBus bus;
    return RUN_ALL_TESTS();
}
