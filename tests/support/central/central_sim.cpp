/*
 * Runs the central-server simulator as a child process and talks to it in lines of JSON: a command
 * goes to its standard input and one answer comes back on its standard output. The constructor
 * takes the first line as the sign that the simulator is ready, with its host and CA file. After
 * that `command` pairs each line written with the next line read, so commands go strictly one
 * after another, and the other calls build on it. Failures come out as exceptions.
 */
#include "central/central_sim.h"

#include "eventloop/wait.h"

#include <QDeadlineTimer>
#include <QJsonDocument>

#include <stdexcept>

namespace zadi::test {

namespace {

// Blocks for up to 20 seconds without running the application's event loop. A line that is not a
// JSON object comes back as an empty object, which the caller has to notice.
QJsonObject readLine(QProcess& process) {
    QDeadlineTimer deadline(20'000);
    while (!process.canReadLine()) {
        // A complete line is looked for before this check, so the last answer of a simulator that
        // has already ended is still read.
        if (deadline.hasExpired() || process.state() == QProcess::NotRunning)
            throw std::runtime_error("central simulator did not answer: " +
                                     process.readAllStandardError().toStdString());
        process.waitForReadyRead(100);
    }
    return QJsonDocument::fromJson(process.readLine()).object();
}

} // namespace

CentralSim::CentralSim(const QString& host, const QStringList& names) {
    // Kept apart, error output cannot slip between the JSON lines, and `readLine` can quote it
    // when no answer comes.
    process_.setProcessChannelMode(QProcess::SeparateChannels);
    QStringList arguments{QStringLiteral(ZADI_CENTRAL_SIM), QStringLiteral("--host"), host,
                          QStringLiteral("--cert-dir"), dir_.path()};
    for (const QString& name : names)
        arguments << QStringLiteral("--name") << name;
    process_.start(QStringLiteral(ZADI_PYTHON), arguments);
    if (!process_.waitForStarted())
        throw std::runtime_error("cannot start the central simulator");
    const QJsonObject ready = readLine(process_);
    host_ = ready.value(QStringLiteral("host")).toString();
    ca_ = QSslCertificate::fromPath(ready.value(QStringLiteral("ca_file")).toString());
    if (host_.isEmpty() || ca_.isEmpty())
        throw std::runtime_error("central simulator did not start");
}

CentralSim::~CentralSim() {
    if (process_.state() == QProcess::NotRunning)
        return;
    // The answer to this command is not read; the end of the process is what counts, and it is
    // killed after 5 seconds.
    process_.write("{\"cmd\":\"quit\"}\n");
    process_.closeWriteChannel();
    if (!process_.waitForFinished(5000)) {
        process_.kill();
        process_.waitForFinished();
    }
}

QJsonObject CentralSim::command(const QJsonObject& cmd) {
    // The compact form has no line breaks, which the protocol needs because a line break ends the
    // command.
    process_.write(QJsonDocument(cmd).toJson(QJsonDocument::Compact) + '\n');
    process_.waitForBytesWritten();
    QJsonObject answer = readLine(process_);
    if (answer.contains(QStringLiteral("error")))
        throw std::runtime_error(answer.value(QStringLiteral("error")).toString().toStdString());
    return answer;
}

QList<QJsonObject> CentralSim::requests(const QString& path) {
    QList<QJsonObject> found;
    const QJsonArray all =
        command({{QStringLiteral("cmd"), QStringLiteral("requests")}})[QStringLiteral("requests")]
            .toArray();
    for (const auto& value : all) {
        const QJsonObject request = value.toObject();
        if (path.isEmpty() || request.value(QStringLiteral("path")).toString() == path)
            found.append(request);
    }
    return found;
}

// The command's own keys are inserted last, so they replace entries of the same name in `reply`.
void CentralSim::script(const QString& path, QJsonObject reply) {
    reply.insert(QStringLiteral("cmd"), QStringLiteral("script"));
    reply.insert(QStringLiteral("path"), path);
    command(reply);
}

// Each check asks the simulator anew, and the event loop runs between checks, which lets a phone
// in this process send the awaited requests.
bool CentralSim::waitForRequests(const QString& path, int count) {
    return spinUntil([&] { return requests(path).size() >= count; });
}

// Headers are pairs of name and value. Names compare without regard to case, as in HTTP, and the
// first match wins; an absent header gives an empty string.
QString CentralSim::header(const QJsonObject& request, const QString& name) {
    for (const auto& pair : request.value(QStringLiteral("headers")).toArray()) {
        const QJsonArray nameValue = pair.toArray();
        if (nameValue.at(0).toString().compare(name, Qt::CaseInsensitive) == 0)
            return nameValue.at(1).toString();
    }
    return {};
}

} // namespace zadi::test
