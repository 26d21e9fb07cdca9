// Test entry for the services: they need a running Qt application for network replies.

#include "service_fixture.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    zadi::test::ServiceTest::stopSim();
    return result;
}
