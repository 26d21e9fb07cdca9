/*
 * Chooses the folder and file name for a call recording; it only builds paths and creates neither
 * folder nor file.
 */
#include "app/services/telephony/call_recording.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace zadi::app {

QString defaultRecordingsFolder() {
    for (const auto location : {QStandardPaths::MusicLocation, QStandardPaths::DocumentsLocation,
                                QStandardPaths::HomeLocation}) {
        const QString folder = QStandardPaths::writableLocation(location);
        if (!folder.isEmpty())
            return QDir(folder).filePath(QStringLiteral("Quorvix Zadi"));
    }
    return QDir::home().filePath(QStringLiteral("Quorvix Zadi"));
}

QString recordingPath(const QString& folder, const QDateTime& when, const QString& number) {
    QString safe;
    // Accented letters count as letters in Qt, hence the extra ASCII test. The number "*72 #1"
    // becomes "_72__1"; anything past 40 characters is dropped, and an empty number leaves the
    // time alone as the name.
    for (const QChar c : number.left(40))
        safe +=
            (c.isLetterOrNumber() && c.unicode() < 128) || c == u'+' || c == u'-' ? c : QChar(u'_');
    const QString stem = when.toString(QStringLiteral("yyyy-MM-dd HH-mm-ss")) +
                         (safe.isEmpty() ? QString() : QStringLiteral(" ") + safe);
    const QDir dir(folder);
    QString path = dir.filePath(stem + QStringLiteral(".ogg"));
    for (int n = 2; QFileInfo::exists(path) && n < 100; ++n)
        path = dir.filePath(stem + QStringLiteral(" (%1).ogg").arg(n));
    return path;
}

} // namespace zadi::app
