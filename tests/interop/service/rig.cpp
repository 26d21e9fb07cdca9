/*
 * Drives the rig from a test case by starting outside programs and reading the files they leave.
 * Short commands go through `Rig::run`, which waits for their end and returns what they printed,
 * while longer-lived peers become a `Companion`, whose output goes to a file that is read again
 * for each check. Those waits spin the event loop, so a phone in the same process keeps working
 * meanwhile. Files in the rig folder are named after the companion, so companions that run side by
 * side need different names. Paths to scripts and tools come from environment variables, and a
 * missing one throws.
 */
#include "rig.h"

#include "eventloop/wait.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#include <stdexcept>

namespace zadi::interop {

namespace {

// An empty value counts as missing. Throwing here names the variable, where an empty string would
// quietly turn into a path such as "/stop.sh".
QString env(const char* name) {
    const QString value = qEnvironmentVariable(name);
    if (value.isEmpty())
        throw std::runtime_error(std::string("missing ") + name + ": run through run_case.sh");
    return value;
}

// A file that cannot be opened reads as empty, so callers can poll a log that does not exist yet,
// but they cannot tell it from an empty one.
QString readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

// In a running event loop, as in the program: objects let go with deleteLater are deleted,
// which processEvents() alone never does for those let go outside an event handler.
bool spinUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    return test::spinUntil(done, limit);
}

void spinFor(std::chrono::milliseconds duration) {
    test::spinFor(duration);
}

QString Rig::dir() {
    return env("ZADI_RIG_DIR");
}

QString Rig::run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    // Another program's answer is waited for on the event loop, so the phone keeps working.
    spinUntil([&] { return process.state() == QProcess::NotRunning; }, std::chrono::seconds(60));
    // Only standard output is returned; the exit code and standard error are not passed on. A
    // caller that needs the verdict of a program uses `runs` instead.
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The control socket lies in the rig's folder, so the question goes to this rig's server and not
// to another one on the machine.
QString Rig::registrar() {
    return run(QStringLiteral("kamcmd"),
               {QStringLiteral("-s"),
                QStringLiteral("unix:") + dir() + QStringLiteral("/run/kamailio_ctl"),
                QStringLiteral("ul.dump")});
}

// The line break at the end makes the whole extension match: "AoR: 20" followed by a line break is
// not found in the line "AoR: 207".
int Rig::bindings(const QString& extension) {
    return int(registrar().count(QStringLiteral("AoR: ") + extension + u'\n'));
}

void Rig::kill() {
    run(QStringLiteral("bash"), {env("ZADI_RIG") + QStringLiteral("/stop.sh"), dir(),
                                 QStringLiteral("KILL"), QStringLiteral("kamailio")});
}

void Rig::start() {
    run(QStringLiteral("bash"), {env("ZADI_RIG") + QStringLiteral("/start.sh"), dir()});
}

// The log is read from its beginning on each call, so lines from earlier in the case match too. To
// see that something happened again, compare the number of lines before and after.
QStringList Rig::proxyLog(const QString& text) {
    QStringList lines;
    for (const QString& line : readFile(dir() + QStringLiteral("/kamailio.log")).split(u'\n'))
        if (line.contains(text))
            lines << line;
    return lines;
}

// Both output streams go to a file instead of a pipe, so nobody has to drain them and the text can
// still be read after the program has ended. The redirection only takes effect when set before the
// start.
Companion::Companion(const QString& program, const QStringList& arguments, const QString& name)
    : outputPath_(Rig::dir() + u'/' + name + QStringLiteral(".out")) {
    process_.setProcessChannelMode(QProcess::MergedChannels);
    process_.setStandardOutputFile(outputPath_);
    process_.start(program, arguments);
    // This tells that the program was launched, not that it is ready; a case waits for that with
    // `waitPrinted`.
    if (!process_.waitForStarted())
        throw std::runtime_error("cannot start " + program.toStdString());
}

// Asks the program to end first and kills it after 3 seconds, so that it can close its calls but
// does not outlive the case. These waits block the thread without running the event loop.
Companion::~Companion() {
    if (process_.state() == QProcess::NotRunning)
        return;
    process_.terminate();
    if (!process_.waitForFinished(3000)) {
        process_.kill();
        process_.waitForFinished();
    }
}

QString Companion::output() const {
    return readFile(outputPath_);
}

// Counts over the whole output since the start. To wait for a text a second time, pass 2 as
// `count`; with 1 the first occurrence would satisfy the wait at once.
bool Companion::printed(const QString& text, int count) const {
    return output().count(text) >= count;
}

bool Companion::waitPrinted(const QString& text, std::chrono::milliseconds limit, int count) const {
    return spinUntil([&] { return printed(text, count); }, limit);
}

// `exitCode` has a meaning only after this has returned true.
bool Companion::waitFinished(std::chrono::milliseconds limit) {
    return spinUntil([&] { return process_.state() == QProcess::NotRunning; }, limit);
}

namespace {

// Hands the password over in a file, which keeps it out of the command line. The permissions are
// narrowed before the password is written, and the file is closed on return, so its text is
// complete when the program starts.
QString passwordFileOf(const QString& name, const QString& extension) {
    const QString path = Rig::dir() + QStringLiteral("/pw-") + name;
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(Rig::password(extension).toUtf8());
    return path;
}

} // namespace

std::unique_ptr<Companion> sipPeer(const QString& name, const QString& extension,
                                   const QStringList& arguments) {
    return std::make_unique<Companion>(
        QStringLiteral("node"),
        QStringList{env("ZADI_SIP_PEER_WORK") + QStringLiteral("/sip-peer/peer.js"),
                    QStringLiteral("--ws"), Rig::wssUrl(), QStringLiteral("--domain"),
                    QStringLiteral("pbx.test"), QStringLiteral("--user"), extension,
                    QStringLiteral("--password-file"), passwordFileOf(name, extension)} +
            arguments,
        name);
}

namespace {

// Gives the program's verdict rather than its text. The exit code counts only after a normal exit,
// so the exit status is checked with it.
bool runs(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    spinUntil([&] { return process.state() == QProcess::NotRunning; }, std::chrono::seconds(30));
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

} // namespace

bool toneIn(const QString& path, int hz) {
    return runs(
        QStringLiteral("python3"),
        {env("ZADI_INTEROP") + QStringLiteral("/tools/wav_tone.py"), path, QString::number(hz)});
}

bool tonesInRecording(const QString& oggPath, int hz, int otherHz) {
    const QString wav = oggPath + QStringLiteral(".wav");
    // The tone script reads WAV, so the recording is decoded first into a file beside it:
    // "call.ogg" becomes "call.ogg.wav". If decoding fails, the script is not run.
    return runs(QStringLiteral("gst-launch-1.0"),
                {QStringLiteral("-q"), QStringLiteral("filesrc"),
                 QStringLiteral("location=") + oggPath, QStringLiteral("!"),
                 QStringLiteral("oggdemux"), QStringLiteral("!"), QStringLiteral("opusdec"),
                 QStringLiteral("!"), QStringLiteral("audioconvert"), QStringLiteral("!"),
                 QStringLiteral("wavenc"), QStringLiteral("!"), QStringLiteral("filesink"),
                 QStringLiteral("location=") + wav}) &&
           runs(QStringLiteral("python3"),
                {env("ZADI_INTEROP") + QStringLiteral("/tools/wav_tone.py"), wav,
                 QString::number(hz), QStringLiteral("--with"), QString::number(otherHz)});
}

QString rigScenario(const QString& fileName) {
    return readFile(env("ZADI_RIG") + QStringLiteral("/scenarios/") + fileName);
}

std::unique_ptr<Companion> sippUas(const QString& name, const QString& extension, int port,
                                   const QString& scenarioText) {
    const QString ext = extension;
    const QString sipPort = QString::number(port);
    // The registration is made from the same local port the scenario listens on afterwards, so
    // calls for the extension reach the scenario. It has to end first, because both programs bind
    // that port. The binding lasts 600 seconds, well beyond the 30 seconds the scenario may run.
    Rig::run(
        QStringLiteral("sipp"),
        {QStringLiteral("-sf"),      env("ZADI_RIG") + QStringLiteral("/scenarios/register.xml"),
         QStringLiteral("-s"),       ext,
         QStringLiteral("-au"),      ext,
         QStringLiteral("-ap"),      Rig::password(ext),
         QStringLiteral("-key"),     QStringLiteral("domain"),
         QStringLiteral("pbx.test"), QStringLiteral("-key"),
         QStringLiteral("expires"),  QStringLiteral("600"),
         QStringLiteral("-i"),       QStringLiteral("127.0.0.1"),
         QStringLiteral("-p"),       sipPort,
         QStringLiteral("-m"),       QStringLiteral("1"),
         QStringLiteral("-nostdin"), QStringLiteral("-timeout"),
         QStringLiteral("10"),       QStringLiteral("127.0.0.1:5060")});
    const QString scenario = Rig::dir() + u'/' + name + QStringLiteral(".xml");
    QFile file(scenario);
    if (!file.open(QIODevice::WriteOnly) || file.write(scenarioText.toUtf8()) < 0)
        throw std::runtime_error("cannot write " + scenario.toStdString());
    // Closing flushes the text, so sipp finds the whole scenario when it opens the file.
    file.close();
    // Media gets a port 1000 above the SIP port, for example 6070 for 5070, so two peers whose SIP
    // ports differ also differ in media ports. The program ends after one call, or after 30
    // seconds without one. The SIP messages go to a file of their own, apart from the companion's
    // output.
    return std::make_unique<Companion>(
        QStringLiteral("sipp"),
        QStringList{QStringLiteral("-sf"),
                    scenario,
                    QStringLiteral("-s"),
                    ext,
                    QStringLiteral("-key"),
                    QStringLiteral("domain"),
                    QStringLiteral("pbx.test"),
                    QStringLiteral("-i"),
                    QStringLiteral("127.0.0.1"),
                    QStringLiteral("-mi"),
                    QStringLiteral("127.0.0.1"),
                    QStringLiteral("-mp"),
                    QString::number(port + 1000),
                    QStringLiteral("-p"),
                    sipPort,
                    QStringLiteral("-m"),
                    QStringLiteral("1"),
                    QStringLiteral("-nostdin"),
                    QStringLiteral("-timeout"),
                    QStringLiteral("30"),
                    QStringLiteral("-trace_msg"),
                    QStringLiteral("-message_file"),
                    Rig::dir() + u'/' + name + QStringLiteral(".messages")},
        name);
}

std::unique_ptr<Companion> zadiCli(const QString& name, const QString& extension,
                                   const QStringList& arguments) {
    const QString passwordFile = passwordFileOf(name, extension);
    // The caller's arguments come first here, unlike in `sipPeer`, because the command line starts
    // with the mode.
    return std::make_unique<Companion>(
        env("ZADI_CLI"),
        arguments + QStringList{QStringLiteral("--ws-url"), Rig::wssUrl(),
                                QStringLiteral("--domain"), QStringLiteral("pbx.test"),
                                QStringLiteral("--user"), extension,
                                QStringLiteral("--password-file"), passwordFile,
                                QStringLiteral("--insecure-tls")},
        name);
}

} // namespace zadi::interop
