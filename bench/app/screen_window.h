#pragma once
// What the screen benchmarks share: the toolkit set up as the program sets it up, in a
// software-rendered window (offscreen unless a platform is chosen), and the time from a change to
// the window's next frame.

#include <QCoro/QCoroQml>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFontDatabase>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTimer>

namespace zadi::bench {

// Before the application object exists.
inline void useSoftwareWindow() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
}

// After it exists: the style, the bundled fonts and the coroutine types of the screens.
inline void loadLook() {
    QQuickStyle::setStyle(QStringLiteral("Material"));
    for (const char* face :
         {"MaterialIcons-Regular", "Roboto-Regular", "Roboto-Medium", "Roboto-Bold"})
        QFontDatabase::addApplicationFont(
            QStringLiteral(":/fonts/%1.ttf").arg(QLatin1String(face)));
    QCoro::Qml::registerTypes();
}

// Runs `change` and waits for the frame that shows it; the milliseconds in between.
template <typename Change> double toNextFrame(QQuickWindow* window, Change change) {
    QEventLoop frame;
    const auto connection =
        QObject::connect(window, &QQuickWindow::frameSwapped, &frame, &QEventLoop::quit);
    QTimer::singleShot(5000, &frame, &QEventLoop::quit);
    QElapsedTimer timer;
    timer.start();
    change();
    window->update();
    frame.exec();
    QObject::disconnect(connection);
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace zadi::bench
