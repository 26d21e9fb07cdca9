#pragma once
// A RemoteConfig on an in-memory preferences store, paired with the simulator's central server,
// with the platform's token protection over an in-memory credential store.

#include "service_fixture.h"

#include "app/services/central/remote_config.h"
#include "doubles/memory_preferences.h"
#include "platform/memory_credential_store.h"
#include "platform/token_protector.h"

#include <memory>

namespace zadi::test {

// Records what the handlers were given; a handler fails while its `fail` text is set.
struct Handlers {
    QStringList provisioned;
    QList<QVariantMap> settings;
    QString failProvision;
    QString failSettings;

    void attach(app::RemoteConfig& config) {
        config.onProvision = [this](QString text) -> QCoro::Task<void> {
            provisioned.append(text);
            if (!failProvision.isEmpty())
                throw std::runtime_error(failProvision.toStdString());
            co_return;
        };
        config.onSettings = [this](QVariantMap map) -> QCoro::Task<void> {
            settings.append(map);
            if (!failSettings.isEmpty())
                throw std::runtime_error(failSettings.toStdString());
            co_return;
        };
    }
};

class RemoteConfigTest : public ServiceTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        config_ = makeConfig(sim().host());
    }

    std::unique_ptr<app::RemoteConfig> makeConfig(const QString& centralHost) {
        app::RemoteConfig::Dependencies deps;
        deps.preferences = &prefs_;
        deps.centralHost = centralHost;
        deps.tokenProtector = &protector_;
        auto config = std::make_unique<app::RemoteConfig>(std::move(deps));
        zadi::test::wait(config->init());
        return config;
    }

    app::RemoteConfig& config() { return *config_; }
    platform::MemoryPreferences& prefs() { return prefs_; }
    platform::TokenProtector& protector() { return protector_; }

    // The token as stored: protected ("zp1:" ...) and never the plain text; its plain value.
    QString storedToken() {
        const QString stored = prefs_.getString(QStringLiteral("rc_device_token")).value_or("");
        EXPECT_TRUE(stored.startsWith(QStringLiteral("zp1:"))) << stored.toStdString();
        return wait(protector_.unprotect(stored)).value_or(QStringLiteral("<unreadable>"));
    }

    // Pairs the device with `token` through the simulator (start, bind, poll).
    void pair(const QString& token, const QJsonObject& desired = {}) {
        ASSERT_TRUE(zadi::test::wait(config().startPairing()));
        sim().command(
            {{"cmd", "bind"}, {"code", config().code()}, {"token", token}, {"desired", desired}});
        ASSERT_EQ(zadi::test::wait(config().poll()), "bound");
    }

private:
    platform::MemoryPreferences prefs_;
    platform::MemoryCredentialStore credentials_;
    platform::TokenProtector protector_{credentials_};
    std::unique_ptr<app::RemoteConfig> config_;
};

} // namespace zadi::test
