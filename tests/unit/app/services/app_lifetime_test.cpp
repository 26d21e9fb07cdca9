// The program's end: every line is stopped, and the event loop may stop once the connections
// still closing are gone, or when the wait runs out; a second request ends at once.

#include "app/services/desktop/app_lifetime.h"
#include "doubles/manual_clock.h"
#include "doubles/memory_preferences.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

namespace zadi::app {
namespace {

using namespace std::chrono_literals;

// Drives AppLifetime with a hand-moved clock and plain QObjects that stand for connections still
// closing. The closing callback hands out a QPointer per agent, so a test closes a connection by
// resetting its unique_ptr, and a QSignalSpy counts how often finished is emitted. Order of
// declaration matters: lifetime and spy come last, so they are destroyed before the clock,
// preferences and agents that the dependencies point to.
struct Fixture {
    explicit Fixture(int closing) {
        for (int i = 0; i < closing; ++i)
            agents.push_back(std::make_unique<QObject>());
        AppLifetime::Dependencies deps;
        deps.preferences = &preferences;
        deps.clock = &clock;
        deps.closing = [this] {
            std::vector<QPointer<QObject>> open;
            for (const auto& agent : agents)
                open.emplace_back(agent.get());
            return open;
        };
        lifetime = std::make_unique<AppLifetime>(std::move(deps));
        spy = std::make_unique<QSignalSpy>(lifetime.get(), &AppLifetime::finished);
    }
    platform::ManualClock clock;
    platform::MemoryPreferences preferences;
    std::vector<std::unique_ptr<QObject>> agents;
    std::unique_ptr<AppLifetime> lifetime;
    std::unique_ptr<QSignalSpy> spy;
};

TEST(AppLifetime, EndsOnceEveryConnectionHasClosed) {
    Fixture f(2);
    f.lifetime->quit();
    EXPECT_TRUE(f.lifetime->quitting());
    // Destroying the QObject is what counts as closed: with two agents the first reset leaves the
    // count at 0 and the second brings it to 1, before the clock has moved.
    f.agents[0].reset();
    EXPECT_EQ(f.spy->count(), 0) << "one connection still closing";
    f.agents[1].reset();
    EXPECT_EQ(f.spy->count(), 1);
    f.clock.advance(10s);
    EXPECT_EQ(f.spy->count(), 1) << "ends once";
}

TEST(AppLifetime, ASilentServerOrASecondRequestDoesNotHoldTheEndUp) {
    Fixture waited(1);
    waited.lifetime->quit();
    // The wait lasts 3000 ms: at 2999 ms nothing has been emitted, and one more millisecond ends
    // it although the agent still exists.
    waited.clock.advance(2999ms);
    EXPECT_EQ(waited.spy->count(), 0);
    waited.clock.advance(1ms);
    EXPECT_EQ(waited.spy->count(), 1);

    Fixture impatient(1);
    impatient.lifetime->quit();
    impatient.lifetime->quit();
    EXPECT_EQ(impatient.spy->count(), 1);

    Fixture nothingOpen(0);
    nothingOpen.lifetime->quit();
    EXPECT_EQ(nothingOpen.spy->count(), 1);
}

TEST(AppLifetime, KeepsRunningByDefaultAndRemembersTheChoice) {
    Fixture f(0);
    EXPECT_TRUE(f.lifetime->keepRunning());
    f.lifetime->setKeepRunning(false);
    EXPECT_EQ(f.preferences.getBool(QStringLiteral("keep_running")), false);
    EXPECT_FALSE(f.lifetime->keepRunning());
    EXPECT_FALSE(f.lifetime->startAtLogin()) << "no login entry without a session";
    EXPECT_FALSE(f.lifetime->changeStartAtLogin(true).isEmpty());
}

} // namespace
} // namespace zadi::app
