/*
 * Turns starting at login on or off by writing or deleting one desktop entry, and tells its state
 * by reading that file back. The file is the sole record: path() is worked out anew in each call
 * and nothing is cached. setEnabled(true) has execFor() settle the Exec value first, so a refused
 * program path leaves the disk as it was, then makes the folder and replaces the file whole.
 */
#include "platform/autostart_entry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace zadi::platform {

namespace {

const QString kFileName = QStringLiteral("com.quorvix.Zadi.desktop");
const QString kInstalledName = QStringLiteral("quorvix-zadi");

// Characters that mean nothing special in an Exec value, so no quoting is needed.
bool plainPath(const QString& path) {
    if (path.isEmpty() || !path.startsWith(QLatin1Char('/')) || path.size() > 1024)
        return false;
    // A space, a quote or % would need quoting or escaping in Exec, so /opt/my app/zadi is
    // refused.
    for (const QChar c : path)
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && !QStringLiteral("/._+-").contains(c))
            return false;
    return true;
}

} // namespace

AutostartEntry::AutostartEntry(QString program, QString configHome)
    : program_(std::move(program))
    , configHome_(std::move(configHome)) {}

QString AutostartEntry::path() const {
    QString home = configHome_;
    if (home.isEmpty())
        home = QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME"));
    // A relative folder counts as unset, or the entry would depend on the current directory.
    if (home.isEmpty() || !QDir::isAbsolutePath(home))
        home = QDir::homePath() + QStringLiteral("/.config");
    return home + QStringLiteral("/autostart/") + kFileName;
}

std::optional<QString> AutostartEntry::execFor(const QString& program) {
    // Symbolic links are resolved so that both sides of the comparison below name the real file; a
    // program that does not exist gives an empty path, which plainPath() refuses.
    const QString canonical = QFileInfo(program).canonicalFilePath();
    if (!plainPath(canonical))
        return std::nullopt;
    const QString installed = QStandardPaths::findExecutable(kInstalledName);
    if (!installed.isEmpty() && QFileInfo(installed).canonicalFilePath() == canonical)
        return kInstalledName;
    return canonical;
}

bool AutostartEntry::enabled() const {
    QFile file(path());
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = file.read(64 * 1024);
    // The leading newline ties each key to the start of a line, so TryExec= or #Exec= does not
    // match.
    return text.contains("\nExec=") && !text.contains("\nHidden=true");
}

std::optional<QString> AutostartEntry::setEnabled(bool on) {
    const QString target = path();
    if (!on) {
        if (QFile::exists(target) && !QFile::remove(target))
            return QStringLiteral("não foi possível apagar ") + target;
        return std::nullopt;
    }
    const auto exec = execFor(program_);
    if (!exec)
        return QStringLiteral("o caminho do programa tem caracteres que a sessão não lê: ") +
               program_;
    if (!QDir().mkpath(QFileInfo(target).absolutePath()))
        return QStringLiteral("não foi possível criar a pasta de ") + target;
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    const QString text = QStringLiteral("[Desktop Entry]\n"
                                        "Type=Application\n"
                                        "Name=Quorvix Zadi\n"
                                        "Comment=Telefone do escritório, iniciado oculto\n"
                                        "Exec=%1 --hidden\n"
                                        "Icon=com.quorvix.Zadi\n"
                                        "Terminal=false\n"
                                        "X-GNOME-Autostart-enabled=true\n")
                             .arg(*exec);
    file.write(text.toUtf8());
    // commit() also fails when the write above failed, and the old entry then stays in place.
    if (!file.commit())
        return file.errorString();
    return std::nullopt;
}

} // namespace zadi::platform
