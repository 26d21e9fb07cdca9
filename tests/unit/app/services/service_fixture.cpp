/*
 * Resets the shared simulator, then installs the log sink, the clock and the gateway settings
 * before each test; TearDown undoes those last three in reverse order and leaves the simulator
 * running for the next test.
 */
#include "service_fixture.h"

#include "app/services/central/gateway_service.h"
#include "platform/app_clock.h"

namespace zadi::test {

namespace {

std::unique_ptr<CentralSim>& sharedSim() {
    static std::unique_ptr<CentralSim> sim;
    return sim;
}

} // namespace

CentralSim& ServiceTest::sim() {
    if (!sharedSim())
        sharedSim() = std::make_unique<CentralSim>();
    return *sharedSim();
}

// A later sim() call would start a new simulator, since the pointer is empty again.
void ServiceTest::stopSim() {
    sharedSim().reset();
}

void ServiceTest::SetUp() {
    sim().command({{"cmd", "reset"}});
    platform::DebugLog::setSink(log_);
    platform::setAppClock(&clock_);
    app::GatewayService::Settings settings;
    settings.clock = &clock_;
    settings.extraCaCertificates = sim().caCertificates();
    settings.fallbackBaseUrl = QStringLiteral("http://10.0.0.9:8090");
    settings.deviceInfo = &deviceInfo_;
    app::GatewayService::configure(settings);
}

void ServiceTest::TearDown() {
    app::GatewayService::configure({});
    platform::setAppClock(nullptr);
    platform::DebugLog::setSink(nullptr);
}

} // namespace zadi::test
