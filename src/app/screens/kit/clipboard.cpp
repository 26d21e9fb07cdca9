/*
 * Forwards to the application's clipboard; when there is none, reading gives an empty string and
 * writing does nothing.
 */
#include "clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace zadi::app {

QString Clipboard::text() {
    const QClipboard* clipboard = QGuiApplication::clipboard();
    return clipboard ? clipboard->text() : QString();
}

void Clipboard::setText(const QString& text) {
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(text);
}

} // namespace zadi::app
