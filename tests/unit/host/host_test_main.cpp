// Test entry point: the host's code needs a Qt application (its event loop delivers libpulse
// and GStreamer callbacks).

#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
