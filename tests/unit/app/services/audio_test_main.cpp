// Test entry for the audio services: channel replies, D-Bus messages, GStreamer and libpulse
// callbacks all arrive through a running Qt application's event loop.

#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
