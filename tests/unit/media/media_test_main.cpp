// Test entry for the media engine: a Qt event loop for the sessions' callbacks and GStreamer.

#include "media/media_engine.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    zadi::media::MediaEngine::initialize();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
