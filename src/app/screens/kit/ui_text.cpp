/*
 * Implements the text helpers for QML as stateless static functions; initials() builds on
 * leadingCharacters(), which counts graphemes, not UTF-16 units.
 */
#include "ui_text.h"

#include "app/models/duration_text.h"
#include "platform/app_clock.h"

#include <QRegularExpression>
#include <QTextBoundaryFinder>

namespace zadi::app {

QDateTime UiText::now() {
    return QDateTime::fromMSecsSinceEpoch(platform::appClock().nowMicrosSinceEpoch() / 1000);
}

// The cast drops the fraction, so 7.9 seconds are written as 7.
QString UiText::duration(double seconds, bool twoDigitMinutes) {
    return durationText(qint64(seconds),
                        twoDigitMinutes ? MinuteDigits::Two : MinuteDigits::AsNeeded);
}

QString UiText::leadingCharacters(const QString& text, int count) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    for (int i = 0; i < count; ++i) {
        // Gives -1 once the text is used up, so a text shorter than `count` comes back whole.
        const qsizetype next = finder.toNextBoundary();
        if (next < 0)
            break;
        end = next;
    }
    return text.left(end);
}

QString UiText::initials(const QString& name) {
    static const QRegularExpression ignored(QStringLiteral("[<>\"]"));
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    QString cleaned = name;
    cleaned.remove(ignored);
    const QStringList words = cleaned.trimmed().split(blanks, Qt::SkipEmptyParts);
    if (words.isEmpty())
        return QStringLiteral("?");
    // "Ana" gives "AN"; "Ana de Souza" gives "AS", skipping the middle word.
    if (words.size() == 1)
        return leadingCharacters(words.first(), 2).toUpper();
    return (leadingCharacters(words.first(), 1) + leadingCharacters(words.last(), 1)).toUpper();
}

} // namespace zadi::app
