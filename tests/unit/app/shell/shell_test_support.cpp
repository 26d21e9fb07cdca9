/*
 * Gives the shell tests a redirected XDG environment, a desktop entry written into it, and a child
 * probe read over its standard output. The redirect changes this process's own environment, so a
 * PrivateXdgFolders must exist before the other helpers run: they look up the folder, or pass the
 * environment on to a child, at the time of the call. A Probe starts in its constructor, is read
 * line by line, and ends through finish or is killed by its destructor.
 */
#include "shell_test_support.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace zadi::test {

namespace {

constexpr int waitMs = 60'000;

} // namespace

// The old values are read in the initialiser list, before the body overwrites them.
PrivateXdgFolders::PrivateXdgFolders()
    : config_(qgetenv("XDG_CONFIG_HOME"))
    , data_(qgetenv("XDG_DATA_HOME")) {
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder_.filePath(QStringLiteral("config"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(folder_.filePath(QStringLiteral("data"))));
}

PrivateXdgFolders::~PrivateXdgFolders() {
    // A variable that was unset comes back as an empty one, which the XDG rules treat as unset.
    qputenv("XDG_CONFIG_HOME", config_);
    qputenv("XDG_DATA_HOME", data_);
}

void installDesktopEntry(const QString& id, const QString& exec) {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
    QDir().mkpath(folder);
    QFile file(QDir(folder).filePath(id));
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write("[Desktop Entry]\nType=Application\nName=Zadi Test\nExec=" + exec.toUtf8() +
               "\nMimeType=x-scheme-handler/tel;x-scheme-handler/sip;x-scheme-handler/sips;"
               "x-scheme-handler/callto;\n");
}

QString defaultHandlerOf(const QString& scheme) {
    QProcess query;
    query.start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"),
                                             QStringLiteral("x-scheme-handler/") + scheme});
    query.waitForFinished(waitMs);
    return QString::fromUtf8(query.readAllStandardOutput()).trimmed();
}

Probe::Probe(const QStringList& arguments, const QProcessEnvironment& environment)
    : process_(std::make_unique<QProcess>()) {
    process_->setProcessEnvironment(environment);
    process_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_->start(QStringLiteral(ZADI_SHELL_PROBE), arguments);
}

Probe::~Probe() {
    if (process_->state() != QProcess::NotRunning) {
        process_->kill();
        process_->waitForFinished(waitMs);
    }
}

QString Probe::nextLine() {
    while (!process_->canReadLine()) {
        // Output without a full line starts a fresh wait, so waitMs bounds each wait and not the
        // whole call. A line already buffered when the probe ended is still returned.
        if (process_->state() == QProcess::NotRunning || !process_->waitForReadyRead(waitMs)) {
            return process_->canReadLine() ? QString::fromUtf8(process_->readLine()).trimmed()
                                           : QString();
        }
    }
    return QString::fromUtf8(process_->readLine()).trimmed();
}

int Probe::finish() {
    // Gives a probe that reads its standard input an end of file, so that it does not hold up the
    // wait below.
    process_->closeWriteChannel();
    // A probe that outlasts the wait also gives -1; it is left running until the destructor kills
    // it.
    if (!process_->waitForFinished(waitMs) || process_->exitStatus() != QProcess::NormalExit) {
        return -1;
    }
    return process_->exitCode();
}

int runProbe(const QStringList& arguments, const QProcessEnvironment& environment) {
    return Probe(arguments, environment).finish();
}

} // namespace zadi::test
