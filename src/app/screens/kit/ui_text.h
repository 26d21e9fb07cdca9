#pragma once
// Text rules of the screens that need more than JavaScript offers (user-perceived characters,
// the program's clock, durations written as the rest of the program writes them), for QML as the
// singleton `UiText`.

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace zadi::app {

class UiText : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // The avatar text of a caller: "?" for no name; the first two characters of a one-word name;
    // else the first characters of the first and last words; upper-cased. Angle brackets and
    // double quotes are ignored.
    Q_INVOKABLE static QString initials(const QString& name);
    // The program's current local time (the manual clock in tests), for "Hoje" and elapsed times.
    Q_INVOKABLE static QDateTime now();
    // How long something lasted: "0:07", "1:02:03" from seconds; with two-digit minutes,
    // "00:07", for a lamp's timer (durationText).
    Q_INVOKABLE static QString duration(double seconds, bool twoDigitMinutes = false);
    // The first `count` user-perceived characters of `text`.
    static QString leadingCharacters(const QString& text, int count);
};

} // namespace zadi::app
