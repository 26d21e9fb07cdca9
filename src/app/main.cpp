// Program entry: the command line and the single instance before the toolkit, then Qt's
// messages to the log, the toolkit's application object and the program itself.

#include "app/launch.h"
#include "platform/qt_messages.h"
#include "program.h"
#include "scene_graph.h"

#include <QGuiApplication>
#include <QQuickStyle>
#include <QtQml/QQmlExtensionPlugin>

// Refers to the plugin classes by name, so that the linker keeps statically linked QML modules
// that no other code mentions.
Q_IMPORT_QML_PLUGIN(Zadi_UiPlugin)
Q_IMPORT_QML_PLUGIN(Zadi_ServicesPlugin)

int main(int argc, char* argv[]) {
    zadi::app::Launch launch;
    if (const std::optional<int> exitCode = launch.begin(argc, argv))
        return *exitCode;
    zadi::app::chooseSceneGraph();
    // From here Qt's and QML's warnings land in the log file too.
    zadi::platform::routeQtMessagesToLog();
    QGuiApplication app(argc, argv);
    QGuiApplication::setOrganizationName(QStringLiteral("Quorvix"));
    QGuiApplication::setApplicationName(QStringLiteral("Zadi"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Quorvix Zadi"));
    QGuiApplication::setApplicationVersion(QStringLiteral(ZADI_VERSION));
    QQuickStyle::setStyle(QStringLiteral("Material"));
    zadi::app::Program program(launch);
    if (!program.started())
        return 1;
    return QGuiApplication::exec();
}
