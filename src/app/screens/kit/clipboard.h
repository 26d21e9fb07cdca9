#pragma once
// The system clipboard's plain text for QML, as the singleton `Clipboard`.

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace zadi::app {

class Clipboard : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // The clipboard as plain text; "" when it holds none.
    Q_INVOKABLE static QString text();
    Q_INVOKABLE static void setText(const QString& text);
};

} // namespace zadi::app
