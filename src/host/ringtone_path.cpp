/*
 * Picks the ringtone file by probing two places relative to a folder, in order.
 */
#include "host/ringtone_path.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace zadi::host {

QString ringtonePathFor(const QString& executableDir) {
    const QDir dir(executableDir);
    // For /opt/app/bin the second candidate, once cleaned, is
    // /opt/app/share/quorvix-zadi/assets/ringtone.wav.
    const QString candidates[] = {
        dir.absoluteFilePath(QStringLiteral("data/assets/ringtone.wav")),
        QDir::cleanPath(
            dir.absoluteFilePath(QStringLiteral("../share/quorvix-zadi/assets/ringtone.wav"))),
    };
    for (const QString& candidate : candidates) {
        if (QFileInfo(candidate).isFile()) {
            return candidate;
        }
    }
    // This path need not exist; RingPlayer::start() reports a missing file by its path.
    return candidates[0];
}

QString ringtonePath() {
    return ringtonePathFor(QCoreApplication::applicationDirPath());
}

} // namespace zadi::host
