/*
 * Collects the facts about the machine from os-release, Qt and the build. The constructor reads
 * the system's name and version once into os_, so later changes to the system are not seen by an
 * existing object, while the host name is queried on each call. On Windows the os-release paths
 * are ignored and the version stays empty.
 */
#include "device_info.h"

#include <QFile>
#include <QStringList>
#include <QSysInfo>

namespace zadi::platform {

namespace {

// The value of one os-release assignment: quotes removed, backslash escapes resolved.
QString unquote(QByteArray value) {
    value = value.trimmed();
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        const char quote = value.front();
        value = value.sliced(1, value.size() - 2);
        // Only double quotes give backslashes a meaning: "A \"B\"" becomes A "B", while
        // single-quoted and unquoted values keep them.
        if (quote == '"') {
            QByteArray out;
            for (qsizetype i = 0; i < value.size(); ++i) {
                // A backslash in last place has nothing to escape and is kept.
                if (value[i] == '\\' && i + 1 < value.size())
                    ++i;
                out.append(value[i]);
            }
            value = out;
        }
    }
    return QString::fromUtf8(value);
}

} // namespace

OsRelease parseOsRelease(const QByteArray& text) {
    OsRelease os;
    for (const QByteArray& rawLine : text.split('\n')) {
        const QByteArray line = rawLine.trimmed();
        if (line.startsWith('#'))
            continue;
        const qsizetype equals = line.indexOf('=');
        // Skips lines without "=" (-1) and lines with an empty key (0).
        if (equals <= 0)
            continue;
        const QByteArray key = line.first(equals);
        if (key == "NAME")
            os.name = unquote(line.sliced(equals + 1));
        else if (key == "VERSION")
            os.version = unquote(line.sliced(equals + 1));
    }
    return os;
}

SystemDeviceInfo::SystemDeviceInfo(QStringList osReleasePaths) {
#ifdef Q_OS_WIN
    Q_UNUSED(osReleasePaths);
    os_.name = QSysInfo::prettyProductName();
#else
    for (const QString& path : osReleasePaths) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) {
            os_ = parseOsRelease(file.readAll());
            // The first file that opens ends the search even if it has no NAME; the fallback below
            // then replaces its VERSION as well.
            break;
        }
    }
    if (os_.name.isEmpty()) {
        // No os-release: Qt's own description already carries the version.
        os_ = {QSysInfo::prettyProductName(), QString()};
    }
#endif
}

QString SystemDeviceInfo::computerName() const {
    const QString name = QSysInfo::machineHostName();
    if (name.isEmpty())
        throw DeviceInfoError("the computer has no host name");
    return name;
}

QString SystemDeviceInfo::applicationVersion() const {
    return QStringLiteral(ZADI_APP_VERSION);
}

QString SystemDeviceInfo::platform() const {
#ifdef Q_OS_WIN
    return QStringLiteral("windows");
#else
    return QStringLiteral("linux");
#endif
}

} // namespace zadi::platform
