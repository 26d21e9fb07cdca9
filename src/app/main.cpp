// Program entry: prepares the toolkit, the fonts and the boot state, then shows the window.

#include "app_boot.h"
#include "app/launch.h"
#include "app/config/brand.h"
#include "app/services/fcm_service.h"
#include "app/services/gateway_service.h"
#include "app/services/remote_config.h"
#include "platform/device_info.h"
#include "platform/keychain_credential_store.h"
#include "platform/token_protector.h"
#include "platform/debug_log.h"
#include "platform/qt_window_manager.h"
#include "platform/settings_preferences.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QtQml/QQmlExtensionPlugin>

#include <QCoro/QCoroTask>

Q_IMPORT_QML_PLUGIN(Zadi_UiPlugin)

namespace {

// Start-up goes on without the remote configuration when its stored state cannot be prepared.
QCoro::Task<void> initRemoteConfig(zadi::app::RemoteConfig& config)
{
    try {
        co_await config.init();
    } catch (const std::exception& error) {
        zadi::platform::debugLog(QStringLiteral("RemoteConfig init falhou: ") + QString::fromUtf8(error.what()));
    }
}

} // namespace

int main(int argc, char* argv[])
{
    zadi::app::Launch launch;
    if (const std::optional<int> exitCode = launch.begin(argc, argv))
        return *exitCode;
    QGuiApplication app(argc, argv);
    QGuiApplication::setOrganizationName(QStringLiteral("Quorvix"));
    QGuiApplication::setApplicationName(QStringLiteral("Zadi"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Quorvix Zadi"));
    QGuiApplication::setApplicationVersion(QStringLiteral(ZADI_VERSION));
    QQuickStyle::setStyle(QStringLiteral("Material"));
    for (const char* face : {"MaterialIcons-Regular", "Roboto-Regular", "Roboto-Medium", "Roboto-Bold"})
        QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/%1.ttf").arg(QLatin1String(face)));

    zadi::platform::QtWindowManager windowManager;
    try {
        windowManager.init();
    } catch (const std::exception& error) {
        zadi::platform::debugLog(QStringLiteral("janela: preparar falhou: ") + QString::fromUtf8(error.what()));
    }
    QCoro::connect(zadi::app::FcmService::init(), &app, [] {});
    zadi::platform::SettingsPreferences preferences(launch.profile().settingsFile());
    zadi::platform::KeychainCredentialStore credentials(launch.profile().credentialService());
    zadi::platform::TokenProtector tokenProtector(credentials);
    zadi::platform::SystemDeviceInfo deviceInfo;
    zadi::app::GatewayService::Settings gateway;
    gateway.deviceInfo = &deviceInfo;
    zadi::app::GatewayService::configure(gateway);

    zadi::app::RemoteConfig::Dependencies remoteDependencies;
    remoteDependencies.preferences = &preferences;
    remoteDependencies.centralHost = zadi::app::Brand::centralHost();
    remoteDependencies.tokenProtector = &tokenProtector;
    zadi::app::RemoteConfig remoteConfig(remoteDependencies);
    zadi::app::RemoteConfig::setInstance(&remoteConfig);
    QCoro::waitFor(initRemoteConfig(remoteConfig));

    zadi::app::AppBoot boot(preferences);
    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    engine.rootContext()->setContextProperty(QStringLiteral("appBoot"), &boot);
    engine.rootContext()->setContextProperty(QStringLiteral("sipService"), nullptr);
    engine.rootContext()->setContextProperty(QStringLiteral("remoteConfig"), &remoteConfig);
    engine.load(QUrl(QStringLiteral("qrc:/Zadi/Ui/Main.qml")));
    if (engine.rootObjects().isEmpty())
        return 1;
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().constFirst());
    windowManager.setWindow(window);
    launch.start(window, windowManager);
    boot.start();
    return QGuiApplication::exec();
}
