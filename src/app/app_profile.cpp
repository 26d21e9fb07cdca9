/*
 * Derives a profile's file locations and names from one folder path. inFolder() is the only way to
 * set that path; while it is empty the profile is the default one, and the other methods choose
 * their result by that.
 */
#include "app/app_profile.h"

#include "platform/settings_preferences.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace zadi::app {

AppProfile AppProfile::inFolder(const QString& folder) {
    const QString absolute = QDir::cleanPath(QDir::current().absoluteFilePath(folder));
    const QString failure = QStringLiteral("Não foi possível usar a pasta de perfil: ") + absolute;
    if (!QFileInfo::exists(absolute)) {
        // Permissions are narrowed only on a folder created here; an existing one keeps its own.
        if (!QDir().mkpath(absolute) ||
            !QFile::setPermissions(absolute,
                                   QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
            throw ProfileError(failure);
        }
    }
    const QFileInfo info(absolute);
    if (!info.isDir() || !info.isWritable()) {
        throw ProfileError(failure);
    }
    AppProfile profile;
    // Resolving symbolic links gives one folder the same key() however its path was written. The
    // path must exist for this, or the result would be empty and mean the default profile.
    profile.folder_ = info.canonicalFilePath();
    return profile;
}

QString AppProfile::settingsFile() const {
    return isDefault() ? platform::SettingsPreferences::defaultFilePath()
                       : QDir(folder_).filePath(QStringLiteral("Zadi.ini"));
}

QString AppProfile::logFile() const {
    return isDefault() ? QString() : QDir(folder_).filePath(QStringLiteral("log/zadi.log"));
}

QString AppProfile::key() const {
    if (isDefault()) {
        return {};
    }
    const QByteArray digest =
        QCryptographicHash::hash(folder_.toUtf8(), QCryptographicHash::Sha256);
    // 16 digits are the first 8 bytes of the digest. Secrets are filed under this key, so a change
    // to the hash or the length would leave those already stored out of reach.
    return QString::fromLatin1(digest.toHex().left(16));
}

QString AppProfile::credentialService() const {
    const QString service = QStringLiteral("Quorvix Zadi");
    return isDefault() ? service : service + QLatin1Char(' ') + key();
}

} // namespace zadi::app
