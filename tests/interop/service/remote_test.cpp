// Accounts from the central server on the rig: the phone pairs with the central-server
// simulator, the provisioning of the binding becomes lines that register, and a newer
// provisioning in a heartbeat reply removes an account, whose line unregisters.

#include "app/services/central/gateway_service.h"
#include "central/central_sim.h"
#include "phone.h"
#include "rig.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace zadi::interop {
namespace {

// A provisioning text with the rig's accounts `extensions`.
QString provisioning(const QStringList& extensions) {
    // The accounts keep the order of `extensions`, and the test relies on that when it takes the
    // service's first account for 207 and its second for 208.
    QJsonArray accounts;
    for (const QString& ext : extensions)
        accounts.append(QJsonObject{{"user", ext},
                                    {"password", Rig::password(ext)},
                                    {"domain", "pbx.test"},
                                    {"wss", Rig::wssUrl()}});
    // The account list travels as JSON text inside a string field of the command, not as a nested
    // object, so it is serialised here first.
    return QString::fromUtf8(QJsonDocument(QJsonObject{{"sipaccounts", accounts}}).toJson());
}

TEST(RemoteAccounts, PairingProvisionsLinesAndAHeartbeatReplyRemovesOne) {
    // The account's gateway is its SIP domain: run_case.sh maps pbx.test to this address.
    test::CentralSim central(QStringLiteral("127.0.0.1"), {QStringLiteral("pbx.test")});
    // The simulator signs with its own CA, so that CA has to be configured before the phone makes
    // its first request to it.
    app::GatewayService::Settings gateway;
    gateway.extraCaCertificates = central.caCertificates();
    app::GatewayService::configure(gateway);

    Phone::Options options;
    options.centralHost = QStringLiteral("pbx.test");
    Phone phone(options);
    bool pairing = false;
    // The coroutine takes what it needs as reference parameters: its frame keeps parameters, while
    // captures would stay in the closure object. The references hold because `run` returns only
    // when the operation has ended.
    phone.run([](app::RemoteConfig& config, bool& started) -> QCoro::Task<void> {
        started = co_await config.startPairing();
    }(phone.remoteConfig(), pairing));
    ASSERT_TRUE(pairing);
    const QString code = phone.remoteConfig().code();
    ASSERT_FALSE(code.isEmpty());
    // The bind command names the code the phone has just been given, so it can only follow
    // startPairing. The phone learns of the binding from the poll below.
    central.command(
        {{"cmd", "bind"},
         {"code", code},
         {"token", "device-token-1"},
         {"desired", QJsonObject{{"provision_version", 1},
                                 {"provisioning_text", provisioning({"207", "208"})}}}});
    QString status;
    phone.run([](app::RemoteConfig& config, QString& answer) -> QCoro::Task<void> {
        answer = co_await config.poll();
    }(phone.remoteConfig(), status));
    ASSERT_EQ(status, "bound");
    ASSERT_EQ(phone.service().accounts().size(), 2);
    EXPECT_TRUE(phone.service().accounts().at(0).remote);
    const QString id207 = phone.service().accounts().at(0).id;
    const QString id208 = phone.service().accounts().at(1).id;
    ASSERT_TRUE(phone.waitRegistered(id207, 15s));
    ASSERT_TRUE(phone.waitRegistered(id208, 15s));
    EXPECT_EQ(Rig::bindings("207"), 1);
    EXPECT_EQ(Rig::bindings("208"), 1);
    ASSERT_TRUE(central.waitForRequests("/presence", 2)) << "each registered extension beats";

    // Version 2 lists 207 alone; leaving 208 out is what removes it.
    central.command({{"cmd", "desired"},
                     {"device_id", phone.remoteConfig().deviceId()},
                     {"desired", QJsonObject{{"provision_version", 2},
                                             {"provisioning_text", provisioning({"207"})}}}});
    // The phone's timers follow the manual clock, so the heartbeat comes due at once. Its reply
    // still crosses a real socket, hence the wait in real time after it.
    phone.clock().advance(60s);
    ASSERT_TRUE(spinUntil([&] { return phone.service().accounts().size() == 1; }, 15s));
    EXPECT_EQ(phone.service().accounts().at(0).id, id207);
    // The account leaves the list before the registrar need have handled the unregistration, so
    // this is waited for separately.
    EXPECT_TRUE(spinUntil([] { return Rig::bindings("208") == 0; }, 10s)) << "208 unregistered";
    EXPECT_EQ(Rig::bindings("207"), 1);
    EXPECT_EQ(phone.remoteConfig().appliedProvisionVersion(), 2);
    // The gateway settings are static, so they are put back for cases that run later in the same
    // process.
    app::GatewayService::configure({});
}

} // namespace
} // namespace zadi::interop
