// Runs the screen tests of the Zadi.Ui module headless.

#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QtQml/QQmlExtensionPlugin>
#include <QtQuickTest>

Q_IMPORT_QML_PLUGIN(Zadi_UiPlugin)

class Setup : public QObject {
    Q_OBJECT
public slots:
    void applicationAvailable() { QQuickStyle::setStyle(QStringLiteral("Material")); }
    void qmlEngineAvailable(QQmlEngine* engine)
    {
        engine->addImportPath(QStringLiteral("qrc:/"));
        engine->rootContext()->setContextProperty(QStringLiteral("sipService"), nullptr);
        engine->rootContext()->setContextProperty(QStringLiteral("remoteConfig"), nullptr);
    }
};

QUICK_TEST_MAIN_WITH_SETUP(zadi_screens, Setup)

#include "qml_test_main.moc"
