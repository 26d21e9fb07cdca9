// Test entry for calls over an impaired link or a relay: the process takes a network namespace
// of its own first (before any thread), so that its packet filters and its TURN server touch
// nothing else on the machine. Without the right to (not root) every case is skipped.

#include "media/media_engine.h"
#include "private_network.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace {

class PrivateNetwork : public ::testing::Environment {
public:
    PrivateNetwork(bool isolated, std::string problem)
        : isolated_(isolated)
        , problem_(std::move(problem)) {}
    void SetUp() override {
        if (!isolated_)
            GTEST_SKIP() << "these cases need " << problem_;
    }

private:
    bool isolated_;
    std::string problem_;
};

} // namespace

int main(int argc, char** argv) {
    std::string problem;
    const bool isolated = zadi::media::test::enterPrivateNetwork(problem);
    QCoreApplication app(argc, argv);
    zadi::media::MediaEngine::initialize();
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new PrivateNetwork(isolated, problem));
    return RUN_ALL_TESTS();
}
