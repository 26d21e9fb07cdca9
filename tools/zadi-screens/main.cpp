// Renders every screen of the user interface, in its main states, to PNG files for review.
// Usage: zadi-screens OUTPUT_DIR   (light or dark follows ZADI_COLOR_SCHEME)

#include <QDir>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTimer>
#include <QtQml/QQmlExtensionPlugin>

#include <cstdio>
#include <memory>

Q_IMPORT_QML_PLUGIN(Zadi_UiPlugin)

namespace {

struct Scene {
    const char* name;
    const char* item; // a QML item of the Zadi.Ui module, with its state
};

const Scene kScenes[] = {
    {"root-booting", "RootView { booting: true }"},
    {"root-login", "RootView { booting: false }"},
    {"root-pairing", "RootView { booting: false; remoteConfigAvailable: true }"},
    {"shell-dialer", "MainShell { selectedIndex: 0 }"},
    {"shell-panel", "MainShell { selectedIndex: 1 }"},
    {"shell-contacts", "MainShell { selectedIndex: 2 }"},
    {"shell-history", "MainShell { selectedIndex: 3 }"},
    {"shell-account", "MainShell { selectedIndex: 4 }"},
    {"shell-without-panel", "MainShell { selectedIndex: 4; remoteSettings: ({ blf_enabled: false }) }"},
    {"shell-in-call", "MainShell { callActive: true }"},
    {"theme-controls", "ThemeGallery {}"},
    {"brand-logo", "Item { BrandLogo { anchors.centerIn: parent } }"},
    {"brand-logo-drawn", "Item { BrandLogo { anchors.centerIn: parent; source: \"qrc:/missing.png\" } }"},
};

QByteArray sceneSource(const Scene& scene)
{
    QByteArray item(scene.item);
    item.insert(item.indexOf('{') + 1, " anchors.fill: parent;");
    return QByteArray("import QtQuick\nimport QtQuick.Controls\nimport QtQuick.Controls.Material\n"
                      "import Zadi.Ui\n"
                      "ApplicationWindow {\n"
                      "  width: 420; height: 760; visible: true\n"
                      "  color: Theme.colors.surface\n"
                      "  font.family: \"Roboto\"; font.capitalization: Font.MixedCase\n"
                      "  Material.theme: Theme.dark ? Material.Dark : Material.Light\n"
                      "  Material.primary: Theme.colors.primary\n"
                      "  Material.accent: Theme.colors.primary\n"
                      "  Material.background: Theme.colors.surface\n"
                      "  Material.foreground: Theme.colors.onSurface\n  ") +
           item + "\n}\n";
}

bool render(QQmlEngine& engine, const Scene& scene, const QDir& out)
{
    QQmlComponent component(&engine);
    component.setData(sceneSource(scene), QUrl(QStringLiteral("qrc:/zadi-screens/%1.qml").arg(QLatin1String(scene.name))));
    std::unique_ptr<QObject> object(component.create());
    auto* window = qobject_cast<QQuickWindow*>(object.get());
    if (!window) {
        std::fprintf(stderr, "%s: %s\n", scene.name, qPrintable(component.errorString()));
        return false;
    }
    QEventLoop settle;
    QTimer::singleShot(600, &settle, &QEventLoop::quit);
    settle.exec();
    const QString path = out.filePath(QLatin1String(scene.name) + QStringLiteral(".png"));
    if (!window->grabWindow().save(path)) {
        std::fprintf(stderr, "%s: could not write %s\n", scene.name, qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

} // namespace

int main(int argc, char* argv[])
{
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: zadi-screens OUTPUT_DIR\n");
        return 2;
    }
    QQuickStyle::setStyle(QStringLiteral("Material"));
    for (const char* face : {"MaterialIcons-Regular", "Roboto-Regular", "Roboto-Medium", "Roboto-Bold"})
        QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/%1.ttf").arg(QLatin1String(face)));
    QDir out(QString::fromLocal8Bit(argv[1]));
    if (!out.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "cannot create %s\n", argv[1]);
        return 1;
    }
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    engine.rootContext()->setContextProperty(QStringLiteral("appBoot"), nullptr);
    engine.rootContext()->setContextProperty(QStringLiteral("sipService"), nullptr);
    engine.rootContext()->setContextProperty(QStringLiteral("remoteConfig"), nullptr);
    int failures = 0;
    for (const Scene& scene : kScenes)
        failures += render(engine, scene, out) ? 0 : 1;
    return failures == 0 ? 0 : 1;
}
