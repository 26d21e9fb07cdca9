// Test entry for calls over an impaired link: the process takes a network namespace of its own
// first (before any thread), so that its packet filters touch nothing else on the machine.

#include "media/media_engine.h"
#include "private_network.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <iostream>

int main(int argc, char** argv) {
    std::string problem;
    const bool isolated = zadi::media::test::enterPrivateNetwork(problem);
    QCoreApplication app(argc, argv);
    zadi::media::MediaEngine::initialize();
    ::testing::InitGoogleTest(&argc, argv);
    if (!isolated) {
        std::cerr << "impaired-link cases need " << problem << "\n";
        return 1;
    }
    return RUN_ALL_TESTS();
}
