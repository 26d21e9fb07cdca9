#pragma once
// Base of the service tests: one central server simulator per test program (reset before each
// test), a manual clock for every timer, the debug log captured in memory, and the gateway
// client configured to trust the simulator's test authority.

#include "central/central_sim.h"
#include "eventloop/wait.h"

#include "doubles/fake_device_info.h"
#include "doubles/manual_clock.h"
#include "platform/debug_log.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace zadi::test {

// Names each case of a table after its `name` member.
struct CaseName {
    template <typename Param> std::string operator()(const testing::TestParamInfo<Param>& p) const {
        return p.param.name;
    }
};

class ServiceTest : public testing::Test {
public:
    // Stops the simulator (before the application object goes away).
    static void stopSim();

protected:
    void SetUp() override;
    void TearDown() override;

    static CentralSim& sim();
    platform::ManualClock& clock() { return clock_; }
    platform::MemoryLogSink& log() { return *log_; }

    // Describes the test machine: pc-1, "Debian GNU/Linux 12 bookworm", version 0.1, linux.
    platform::FakeDeviceInfo deviceInfo_ = [] {
        platform::FakeDeviceInfo info;
        info.computer = QStringLiteral("pc-1");
        info.osName = QStringLiteral("Debian GNU/Linux 12");
        info.osVersion = QStringLiteral("bookworm");
        return info;
    }();

private:
    platform::ManualClock clock_;
    std::shared_ptr<platform::MemoryLogSink> log_ = std::make_shared<platform::MemoryLogSink>();
};

} // namespace zadi::test
