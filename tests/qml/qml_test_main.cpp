// Runs the screen tests of the Zadi.Ui module headless, with the services they read built on
// in-memory stores and lines that never reach a network.

#include "../support/app/fake_line.h"
#include "app/services/app_boot.h"
#include "app/services/contacts_service.h"
#include "app/services/remote_config.h"
#include "app/services/sip_service/sip_service.h"
#include "platform/app_clock.h"
#include "platform/memory_credential_store.h"
#include "platform/memory_preferences.h"

#include <QCoroQml>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QtQml/QQmlExtensionPlugin>
#include <QtQuickTest>

Q_IMPORT_QML_PLUGIN(Zadi_UiPlugin)
Q_IMPORT_QML_PLUGIN(Zadi_ServicesPlugin)

namespace {

using namespace zadi;

struct Services {
    platform::MemoryPreferences preferences;
    platform::MemoryCredentialStore credentials;
    app::testing::FakeLines lines;
    app::RemoteConfig remoteConfig{{&preferences, QString(), nullptr, nullptr}};
    app::ContactsService contacts{preferences};
    std::unique_ptr<app::SipService> sip;
    std::unique_ptr<app::AppBoot> boot;

    Services() {
        app::SipService::Dependencies deps;
        deps.clock = &platform::appClock();
        deps.preferences = &preferences;
        deps.credentials = &credentials;
        deps.lines = lines.factory();
        sip = std::make_unique<app::SipService>(std::move(deps));
        boot = std::make_unique<app::AppBoot>(*sip, contacts, false);
        app::SipService::setInstance(sip.get());
        app::RemoteConfig::setInstance(&remoteConfig);
        app::ContactsService::setInstance(&contacts);
        app::AppBoot::setInstance(boot.get());
    }
};

} // namespace

class Setup : public QObject {
    Q_OBJECT
public slots:
    void applicationAvailable() {
        QQuickStyle::setStyle(QStringLiteral("Material"));
        services_ = std::make_unique<Services>();
        QCoro::Qml::registerTypes();
    }
    void qmlEngineAvailable(QQmlEngine* engine) { engine->addImportPath(QStringLiteral("qrc:/")); }
    void cleanupTestCase() { services_.reset(); }

private:
    std::unique_ptr<Services> services_;
};

QUICK_TEST_MAIN_WITH_SETUP(zadi_screens, Setup)

#include "qml_test_main.moc"
