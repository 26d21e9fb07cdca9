// Test entry for code that needs a running Qt event loop (coroutines, sockets, libpulse and
// GStreamer callbacks delivered to the main thread).

#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
