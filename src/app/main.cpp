// Program entry: prepares the toolkit, the fonts and the boot state, then shows the window.

#include "app_boot.h"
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

Q_IMPORT_QML_PLUGIN(Zadi_UiPlugin)

int main(int argc, char* argv[])
{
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
    zadi::platform::SettingsPreferences preferences;
    zadi::app::AppBoot boot(preferences);
    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    engine.rootContext()->setContextProperty(QStringLiteral("appBoot"), &boot);
    engine.rootContext()->setContextProperty(QStringLiteral("sipService"), nullptr);
    engine.rootContext()->setContextProperty(QStringLiteral("remoteConfig"), nullptr);
    engine.load(QUrl(QStringLiteral("qrc:/Zadi/Ui/Main.qml")));
    if (engine.rootObjects().isEmpty())
        return 1;
    windowManager.setWindow(qobject_cast<QQuickWindow*>(engine.rootObjects().constFirst()));
    boot.start();
    return QGuiApplication::exec();
}
