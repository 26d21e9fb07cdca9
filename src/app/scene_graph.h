#pragma once
// The scene graph the window draws with: Qt Quick's software renderer, unless QT_QUICK_BACKEND
// asks for another. The phone's flat screens need no GPU, and the OpenGL path loads Mesa and
// LLVM: 189 MB resident in a call, against 95 MB with the software renderer, whose frames of
// the call screen take about 5 ms. Call it before the application object exists.

#include <QQuickWindow>
#include <QSGRendererInterface>

namespace zadi::app {

inline void chooseSceneGraph() {
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
}

} // namespace zadi::app
