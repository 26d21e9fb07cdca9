// Runs the screen tests of the Zadi.Ui module headless, with the services they read built on
// in-memory stores, lines that never reach a network and the manual clock (the stage, which the
// tests drive as the singleton `Stage`).

#include "stage/screen_stage.h"

#include <QCoro/QCoroQml>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QtQml/QQmlExtensionPlugin>
#include <QtQuickTest>

Q_IMPORT_QML_PLUGIN(Zadi_UiPlugin)
Q_IMPORT_QML_PLUGIN(Zadi_ServicesPlugin)

class Setup : public QObject {
    Q_OBJECT
public slots:
    void applicationAvailable() {
        QQuickStyle::setStyle(QStringLiteral("Material"));
        stage_ = std::make_unique<zadi::test::ScreenStage>();
        QCoro::Qml::registerTypes();
        qmlRegisterSingletonInstance("Zadi.Stage", 1, 0, "Stage", stage_.get());
    }
    void qmlEngineAvailable(QQmlEngine* engine) { engine->addImportPath(QStringLiteral("qrc:/")); }
    void cleanupTestCase() {}

private:
    std::unique_ptr<zadi::test::ScreenStage> stage_;
};

QUICK_TEST_MAIN_WITH_SETUP(zadi_screens, Setup)

#include "qml_test_main.moc"
