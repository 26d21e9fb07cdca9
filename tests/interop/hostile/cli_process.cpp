/*
 * Runs a command-line program as a child process with a home directory of its own and reads its
 * standard output as one JSON event per line. Output is taken in only when events() is called,
 * directly or through lastState() and sawEvent(). A condition passed to spinUntil() can call
 * these, while the event loop run there lets QProcess collect more output and notice the exit.
 */
#include "cli_process.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <csignal>

namespace zadi::hostile {

CliProcess::CliProcess(const QString& program, const QStringList& command, const QString& wsUrl,
                       const QString& password) {
    QFile secret(home_.filePath(QStringLiteral("password")));
    secret.open(QIODevice::WriteOnly);
    secret.write(password.toUtf8() + '\n');
    // Closing flushes the password to disk before the child starts and reads it.
    secret.close();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
        env.insert(QString::fromLatin1(name), home_.path());
    // A value inherited from the caller's environment would otherwise reach the child beside the
    // password file.
    env.remove(QStringLiteral("ZADI_PASSWORD"));
    process_.setProcessEnvironment(env);
    process_.setProgram(program);
    process_.setArguments(command +
                          QStringList{QStringLiteral("--ws-url"), wsUrl, QStringLiteral("--domain"),
                                      QStringLiteral("pbx.test"), QStringLiteral("--user"),
                                      QStringLiteral("201"), QStringLiteral("--password-file"),
                                      secret.fileName()});
    process_.start();
    process_.waitForStarted();
}

CliProcess::~CliProcess() {
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        // Lets the killed child end before the process object and its home are destroyed.
        process_.waitForFinished();
    }
}

bool CliProcess::spinUntil(const std::function<bool()>& done, int seconds) {
    QElapsedTimer timer;
    timer.start();
    // Waits for events instead of spinning, waking at least every 20 ms to look again.
    QTimer wake;
    wake.start(20);
    while (!done()) {
        if (timer.elapsed() > seconds * 1000)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

const std::vector<nlohmann::json>& CliProcess::events() {
    out_ += process_.readAllStandardOutput();
    // An unfinished line stays in out_ until its newline arrives: {"a":1}\n{"b" gives one event
    // and keeps {"b" for the next call.
    for (qsizetype end = out_.indexOf('\n'); end >= 0; end = out_.indexOf('\n')) {
        auto event = nlohmann::json::parse(out_.left(end).toStdString(), nullptr, false);
        if (!event.is_discarded())
            events_.push_back(std::move(event));
        out_.remove(0, end + 1);
    }
    return events_;
}

std::string CliProcess::lastState() {
    const auto& all = events();
    // Empty both when there is no event yet and when the newest one has no "state".
    return all.empty() ? std::string() : all.back().value("state", std::string());
}

bool CliProcess::sawEvent(const std::string& key, const std::string& value) {
    for (const auto& event : events())
        if (event.contains(key) && event[key] == value)
            return true;
    return false;
}

// `field` needs its colon: with "VmRSS:", the line "VmRSS: 1234 kB" is cut to "1234 kB" and gives
// 1234.
long CliProcess::memoryKib(const QByteArray& field) const {
    QFile status(QStringLiteral("/proc/%1/status").arg(process_.processId()));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(field.size()).trimmed().split(' ').value(0).toLong();
    return 0;
}

void CliProcess::interrupt() {
    ::kill(static_cast<pid_t>(process_.processId()), SIGINT);
}

int CliProcess::exitStatus() const {
    // A child ended by a signal gives -1.
    return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
}

QByteArray CliProcess::standardError() {
    // Reading drains the process buffer, so err_ keeps the earlier text and each call returns
    // everything so far.
    err_ += process_.readAllStandardError();
    return err_;
}

QByteArray CliProcess::logFile() const {
    QDirIterator files(home_.path(), {QStringLiteral("zadi.log")}, QDir::Files,
                       QDirIterator::Subdirectories);
    if (!files.hasNext())
        return {};
    QFile file(files.next());
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

} // namespace zadi::hostile
