// Our media session against libwebrtc (Node.js with @roamhq/wrtc) in both roles: the peer hears
// our 1 kHz tone and our speaker hears the peer's 440 Hz tone.

#include "call_fixture.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>

namespace zadi::media {
namespace {

using namespace std::chrono_literals;
using test::hearsTone;
using test::SinkProbe;

// Installs the peer's npm packages once into the build tree and runs it.
class WebRtcPeer {
public:
    explicit WebRtcPeer(const std::string& role) {
        namespace fs = std::filesystem;
        const fs::path work = ZADI_WEBRTC_PEER_WORK;
        fs::create_directories(work);
        // Copied afresh on each start, so an edited peer.js takes effect even when the packages
        // are already installed.
        for (const char* file : {"package.json", "package-lock.json", "peer.js"})
            fs::copy_file(fs::path(ZADI_WEBRTC_PEER_SOURCE) / file, work / file,
                          fs::copy_options::overwrite_existing);
        // The installed package folder is the sign that npm has run; later starts skip the
        // install. The first one may take up to 300000 ms, five minutes.
        if (!fs::exists(work / "node_modules/@roamhq/wrtc")) {
            QProcess npm;
            npm.setWorkingDirectory(QString::fromStdString(work.string()));
            npm.start(QStringLiteral("npm"), {"ci", "--no-audit", "--no-fund"});
            npm.waitForFinished(300000);
        }
        process_.setWorkingDirectory(QString::fromStdString(work.string()));
        // Standard error goes straight to the test's own output, which keeps standard output for
        // the JSON lines that receive() reads.
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(QStringLiteral("node"),
                       {"peer.js", "--role", QString::fromStdString(role), "--tone", "440",
                        "--listen", "1000", "--seconds", "2"});
        process_.waitForStarted();
    }
    // Gives the peer 10 seconds to finish by itself before it is killed.
    ~WebRtcPeer() {
        if (!process_.waitForFinished(10000))
            process_.kill();
    }

    // dump() without an indent writes no line breaks and escapes those inside the SDP text, so one
    // message is exactly one line.
    void send(const nlohmann::json& message) {
        process_.write(QByteArray::fromStdString(message.dump() + "\n"));
    }

    // The next JSON line from the peer; null when it printed nothing within `limit`.
    nlohmann::json receive(std::chrono::milliseconds limit = 20s) {
        // Waits in steps of 20 ms and runs the event loop between them, so that Qt events of our
        // own session are still handled while the peer is silent.
        QElapsedTimer timer;
        timer.start();
        while (!process_.canReadLine() && timer.elapsed() < limit.count()) {
            process_.waitForReadyRead(20);
            QCoreApplication::processEvents();
        }
        if (!process_.canReadLine())
            return nullptr;
        // With exceptions off, a line that is not JSON gives a discarded value. Like null, it
        // answers false to contains(), so the test fails at its ASSERT with the dump and does not
        // throw.
        return nlohmann::json::parse(process_.readLine().toStdString(), nullptr, false);
    }

private:
    QProcess process_;
};

class LibWebRtcPeer : public test::CallMedia, public ::testing::WithParamInterface<const char*> {};

TEST_P(LibWebRtcPeer, AudioFlowsBothWays) {
    // The parameter names our role, so the peer is started with the opposite one.
    const bool weOffer = std::string(GetParam()) == "we-offer";
    auto ours = session("tone:1000", "spk_a");
    bool up = false;
    // Connected before any description is exchanged, so the signal cannot be missed.
    QObject::connect(ours.get(), &MediaSession::connected, [&] { up = true; });
    WebRtcPeer peer(weOffer ? "answer" : "offer");

    // The offering side speaks first: we write our offer and then read, or read the peer's offer
    // before writing anything.
    if (weOffer) {
        const SdpResult offer = QCoro::waitFor(ours->createOffer());
        ASSERT_TRUE(offer.ok()) << offer.error;
        peer.send({{"offer", offer.sdp}});
        const auto reply = peer.receive();
        ASSERT_TRUE(reply.contains("answer")) << reply.dump();
        const SdpResult applied = QCoro::waitFor(ours->applyAnswer(reply["answer"]));
        ASSERT_TRUE(applied.ok()) << applied.error;
    } else {
        const auto offer = peer.receive();
        ASSERT_TRUE(offer.contains("offer")) << offer.dump();
        const SdpResult answer = QCoro::waitFor(ours->createAnswer(offer["offer"]));
        ASSERT_TRUE(answer.ok()) << answer.error;
        peer.send({{"answer", answer.sdp}});
    }
    ASSERT_TRUE(waitUntil([&] { return up; }, 10s)) << failureText();

    SinkProbe atUs("spk_a");
    EXPECT_TRUE(hearsTone(listen(atUs, 440)));
    // The next line after the descriptions is the peer's report of what it heard of our 1000 Hz
    // tone.
    const auto report = peer.receive();
    ASSERT_TRUE(report.contains("heard")) << report.dump();
    // The same limits as in Heard::tone: louder than -45 dBFS, and half of the energy at the tone.
    EXPECT_GT(report["heard"]["level_db"].get<double>(), -45) << report.dump();
    EXPECT_GT(report["heard"]["tone_share"].get<double>(), 0.5) << report.dump();
    EXPECT_TRUE(failures_.empty()) << failureText();
}

// The roles contain a hyphen, which GoogleTest does not accept in a test name, so they are mapped
// to plain words.
INSTANTIATE_TEST_SUITE_P(Roles, LibWebRtcPeer, ::testing::Values("we-offer", "we-answer"),
                         [](const auto& tested) {
                             return std::string(tested.param) == "we-offer" ? "WeOffer"
                                                                            : "WeAnswer";
                         });

} // namespace
} // namespace zadi::media
