// The floor under the program's memory and start-up: the toolkit alone, showing a window of the
// program's size with the same style and a line of text, and nothing else (no services, no
// media engine, no network). The whole-program scripts measure it like the program.
//   zadi-floor-window [ARGUMENT...]   (arguments are ignored)

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>

int main(int argc, char* argv[]) {
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Material"));
    QQmlApplicationEngine engine;
    engine.loadData(R"(
import QtQuick
import QtQuick.Controls
ApplicationWindow {
    width: 420; height: 760; visible: true; title: "floor"
    Label { anchors.centerIn: parent; text: "Discador" }
})");
    return engine.rootObjects().isEmpty() ? 1 : QGuiApplication::exec();
}
