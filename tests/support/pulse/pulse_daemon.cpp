/*
 * Writes a start-up script and a client configuration into a temporary folder, starts pulseaudio
 * on them and polls with pactl until it answers. After that, play() and record() run pacat and
 * parec as child processes that exchange raw samples through files in the same folder, while
 * clientEnvironment() steers each of them to the daemon's socket. The free functions and tone()
 * need no daemon: one makes signals, the others measure recordings.
 */
#include "pulse_daemon.h"

#include "eventloop/wait.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstring>
#include <numbers>
#include <stdexcept>
#include <sys/prctl.h>

namespace zadi::test {

namespace {

QString quoted(const QString& text) {
    // A module argument holding a property list: 'device.description="..."'.
    QString escaped = text;
    // Both quote characters delimit the value, so they are dropped from the text: Ana's "mic" ends
    // up as Anas mic.
    escaped.remove(QLatin1Char('\'')).remove(QLatin1Char('"'));
    return QStringLiteral("'device.description=\"%1\"'").arg(escaped);
}

void fail(const QString& what) {
    throw std::runtime_error(what.toStdString());
}

} // namespace

PulseDaemon::PulseDaemon(const PulseConfig& config) {
    if (!dir_.isValid()) {
        fail(QStringLiteral("no temporary folder for the sound server"));
    }
    // The socket path has to stay the same as the one in serverAddress(). Anonymous access lets
    // clients in without an authentication cookie.
    QString script =
        QStringLiteral("load-module module-native-protocol-unix socket=%1 auth-anonymous=1\n")
            .arg(dir_.filePath(QStringLiteral("native")));
    auto addSink = [&](const QString& name, const QString& description) {
        script += QStringLiteral("load-module module-null-sink sink_name=%1 rate=%2 channels=2 "
                                 "sink_properties=%3\n")
                      .arg(name)
                      .arg(sampleRate)
                      .arg(quoted(description));
    };
    for (const auto& sink : config.sinks) {
        addSink(sink.name, sink.description);
    }
    for (const auto& mic : config.mics) {
        // The script runs from top to bottom, so the feed sink has to be loaded before the source
        // that names its monitor as master. For the feed headset_feed that master is
        // headset_feed.monitor.
        addSink(mic.feedSink, mic.description + QStringLiteral(" (feed)"));
        script += QStringLiteral("load-module module-remap-source master=%1.monitor source_name=%2 "
                                 "source_properties=%3\n")
                      .arg(mic.feedSink, mic.name, quoted(mic.description));
    }
    // An explicit name wins, then the first configured entry. With neither, the name stays empty
    // and no set-default line is written. Feed sinks are not considered here.
    const QString defaultSink = !config.defaultSink.isEmpty() ? config.defaultSink
                                : config.sinks.empty()        ? QString()
                                                              : config.sinks.front().name;
    const QString defaultSource = !config.defaultSource.isEmpty() ? config.defaultSource
                                  : config.mics.empty()           ? QString()
                                                                  : config.mics.front().name;
    if (!defaultSink.isEmpty()) {
        script += QStringLiteral("set-default-sink %1\n").arg(defaultSink);
    }
    if (!defaultSource.isEmpty()) {
        script += QStringLiteral("set-default-source %1\n").arg(defaultSource);
    }

    QFile scriptFile(dir_.filePath(QStringLiteral("default.pa")));
    QFile clientConf(dir_.filePath(QStringLiteral("client.conf")));
    if (!scriptFile.open(QIODevice::WriteOnly) || !clientConf.open(QIODevice::WriteOnly)) {
        fail(QStringLiteral("cannot write the sound server configuration"));
    }
    scriptFile.write(script.toUtf8());
    // Closing flushes Qt's write buffer; the daemon and its clients would otherwise read an empty
    // or partial file.
    scriptFile.close();
    // A client that finds no server could otherwise start one of its own, and a test would then
    // talk to the wrong daemon.
    clientConf.write("autospawn = no\n");
    clientConf.close();

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // An inherited value may name another server, for example one set by exportEnvironment() of an
    // earlier object.
    environment.remove(QStringLiteral("PULSE_SERVER"));
    // Off the session bus: there the first daemon takes the server's bus name and any further
    // daemon (a parallel test) refuses to start.
    environment.remove(QStringLiteral("DISPLAY"));
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                       QStringLiteral("unix:path=") + dir_.filePath(QStringLiteral("no-bus")));
    environment.insert(QStringLiteral("HOME"), dir_.path());
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir_.path());
    environment.insert(QStringLiteral("PULSE_RUNTIME_PATH"),
                       dir_.filePath(QStringLiteral("runtime")));
    environment.insert(QStringLiteral("PULSE_STATE_PATH"), dir_.filePath(QStringLiteral("state")));
    daemon_.setProcessEnvironment(environment);
    // The daemon logs to stderr; merging the channels lets readAll() put that log into the error
    // message below.
    daemon_.setProcessChannelMode(QProcess::MergedChannels);
    // The daemon dies with the test process, even when that crashes.
    daemon_.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
    // With -n the default start-up script is skipped, so only the generated one is loaded. Staying
    // in the foreground keeps the daemon a direct child that QProcess can watch and stop, and the
    // idle time of -1 keeps it alive while no client is connected.
    daemon_.start(QStringLiteral("pulseaudio"),
                  {QStringLiteral("-n"), QStringLiteral("--daemonize=no"),
                   QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--use-pid-file=no"),
                   QStringLiteral("--log-target=stderr"), QStringLiteral("--log-level=error"),
                   QStringLiteral("--file=") + scriptFile.fileName()});
    if (!daemon_.waitForStarted(5000)) {
        fail(QStringLiteral("pulseaudio did not start: ") + daemon_.errorString());
    }
    // A started process does not yet have its socket open, so readiness is judged by a pactl call
    // that succeeds. Each round probes before it looks at the deadline, so at least one attempt is
    // made.
    const QDeadlineTimer deadline(10000);
    while (true) {
        QProcess probe;
        probe.setProcessEnvironment(clientEnvironment());
        probe.start(QStringLiteral("pactl"), {QStringLiteral("info")});
        if (probe.waitForFinished(2000) && probe.exitCode() == 0) {
            break;
        }
        if (daemon_.state() != QProcess::Running || deadline.hasExpired()) {
            fail(QStringLiteral("pulseaudio did not answer: ") +
                 QString::fromUtf8(daemon_.readAll()));
        }
        QThread::msleep(50);
    }
}

// Asks politely first and kills after three seconds. When the constructor throws this does not
// run, and the destructor of daemon_ ends the process instead.
PulseDaemon::~PulseDaemon() {
    if (daemon_.state() == QProcess::NotRunning) {
        return;
    }
    daemon_.terminate();
    if (!daemon_.waitForFinished(3000)) {
        daemon_.kill();
        daemon_.waitForFinished(3000);
    }
}

QString PulseDaemon::serverAddress() const {
    return QStringLiteral("unix:") + dir_.filePath(QStringLiteral("native"));
}

QProcessEnvironment PulseDaemon::clientEnvironment() const {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PULSE_SERVER"), serverAddress());
    environment.insert(QStringLiteral("PULSE_CLIENTCONFIG"),
                       dir_.filePath(QStringLiteral("client.conf")));
    return environment;
}

// Changes this process's own environment, which processes started later inherit;
// clientEnvironment() only builds a copy for a single child.
void PulseDaemon::exportEnvironment() const {
    qputenv("PULSE_SERVER", serverAddress().toUtf8());
    qputenv("PULSE_CLIENTCONFIG", dir_.filePath(QStringLiteral("client.conf")).toUtf8());
}

QString PulseDaemon::pactl(const QStringList& arguments) const {
    QProcess process;
    process.setProcessEnvironment(clientEnvironment());
    process.start(QStringLiteral("pactl"), arguments);
    // A false result covers both a pactl that could not start and one still running after five
    // seconds, so either ends in the same exception as a non-zero exit code.
    if (!process.waitForFinished(5000) || process.exitCode() != 0) {
        fail(QStringLiteral("pactl %1 failed: %2")
                 .arg(arguments.join(QLatin1Char(' ')),
                      QString::fromUtf8(process.readAllStandardError())));
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

QStringList PulseDaemon::streamArguments() const {
    // Small fragments: a recording stopped by a signal loses at most one of them.
    return {QStringLiteral("--raw"), QStringLiteral("--format=s16le"),
            QStringLiteral("--rate=%1").arg(sampleRate), QStringLiteral("--channels=1"),
            QStringLiteral("--latency-msec=20")};
}

// Works in phases: start one parec per source, wait until data flows, note each file's length, let
// the duration pass, then stop the recorders and read from the noted lengths on. Recording i
// belongs to sources[i].
std::vector<std::vector<std::int16_t>>
PulseDaemon::record(const QStringList& sources, std::chrono::milliseconds duration) const {
    // Each recorder writes straight into a file, so a busy event loop never backs it up.
    std::vector<std::unique_ptr<QProcess>> recorders;
    QStringList files;
    for (const QString& source : sources) {
        auto recorder = std::make_unique<QProcess>();
        recorder->setProcessEnvironment(clientEnvironment());
        files << dir_.filePath(QStringLiteral("recording-%1.raw").arg(files.size()));
        // Names start again at recording-0 in every call, so the file of an earlier recording must
        // be emptied first.
        recorder->setStandardOutputFile(files.back(), QIODevice::Truncate);
        recorder->start(QStringLiteral("parec"),
                        QStringList{QStringLiteral("--device=") + source} + streamArguments());
        if (!recorder->waitForStarted(5000)) {
            fail(QStringLiteral("parec did not start"));
        }
        recorders.push_back(std::move(recorder));
    }
    // A null sink with nothing playing renders in long blocks until a recorder's latency
    // request takes effect: the window starts once every recorder receives data.
    const QDeadlineTimer deadline(5000);
    const auto flowing = [&] {
        return std::all_of(files.begin(), files.end(),
                           [](const QString& file) { return QFileInfo(file).size() > 0; });
    };
    // Reaching the deadline is not an error: the recording goes ahead, and a source that delivered
    // nothing so far is read from offset 0.
    while (!flowing() && !deadline.hasExpired()) {
        spinFor(std::chrono::milliseconds(10));
    }
    std::vector<qint64> starts;
    for (const QString& file : files) {
        // Clearing the lowest bit rounds down to a whole 16-bit sample, 961 bytes to 960. An odd
        // start would pair the halves of neighbouring samples and turn the recording into noise.
        starts.push_back(QFileInfo(file).size() & ~qint64(1));
    }
    spinFor(duration);
    std::vector<std::vector<std::int16_t>> recordings;
    for (std::size_t i = 0; i < recorders.size(); ++i) {
        // The recorders are stopped one after another, so recordings may differ slightly in length
        // and callers should not expect an exact sample count.
        recorders[i]->terminate();
        recorders[i]->waitForFinished(3000);
        QFile file(files[static_cast<qsizetype>(i)]);
        const QByteArray bytes =
            file.open(QIODevice::ReadOnly) && file.seek(starts[i]) ? file.readAll() : QByteArray();
        // The division drops an odd last byte: 1921 bytes give 960 samples, and the copy below
        // takes 1920 bytes. A file that cannot be read gives an empty recording.
        std::vector<std::int16_t> samples(static_cast<std::size_t>(bytes.size()) / 2);
        if (!samples.empty()) {
            std::memcpy(samples.data(), bytes.constData(), samples.size() * 2);
        }
        recordings.push_back(std::move(samples));
    }
    return recordings;
}

std::unique_ptr<QProcess> PulseDaemon::play(const QString& sink,
                                            const std::vector<std::int16_t>& samples) const {
    // pacat reads the samples from a file: nothing is left to write when the player goes away.
    static int played = 0;
    // The counter is shared by all daemons of the process, so a new call does not overwrite a file
    // that an earlier player may still be reading.
    QFile file(dir_.filePath(QStringLiteral("play-%1.raw").arg(played++)));
    if (!file.open(QIODevice::WriteOnly)) {
        fail(QStringLiteral("cannot write the samples to play"));
    }
    file.write(reinterpret_cast<const char*>(samples.data()),
               static_cast<qint64>(samples.size() * 2));
    // Must come before pacat starts, so that the player finds all samples on disk.
    file.close();
    auto player = std::make_unique<QProcess>();
    player->setProcessEnvironment(clientEnvironment());
    player->start(QStringLiteral("pacat"),
                  QStringList{QStringLiteral("--playback"), QStringLiteral("--device=") + sink} +
                      streamArguments() + QStringList{file.fileName()});
    if (!player->waitForStarted(5000)) {
        fail(QStringLiteral("pacat did not start"));
    }
    return player;
}

std::vector<std::int16_t> PulseDaemon::tone(double frequency, double amplitude,
                                            std::chrono::milliseconds duration) {
    // 20 ms at 48000 Hz gives 20 * 48000 / 1000 = 960 samples.
    std::vector<std::int16_t> samples(
        static_cast<std::size_t>(duration.count() * sampleRate / 1000));
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const double t = static_cast<double>(i) / sampleRate;
        // Scaling by 32767 keeps a full-scale peak inside the 16-bit range, where 32768 would not
        // fit. The amplitude must therefore stay within 0 to 1.
        samples[i] = static_cast<std::int16_t>(
            std::lround(amplitude * 32767.0 * std::sin(2.0 * std::numbers::pi * frequency * t)));
    }
    return samples;
}

double rms(const std::vector<std::int16_t>& samples) {
    if (samples.empty()) {
        return 0.0;
    }
    double sum = 0.0;
    for (const std::int16_t sample : samples) {
        sum += static_cast<double>(sample) * sample;
    }
    // Samples that all have the value 16384 read 0.5, while a sine with that peak reads about
    // 0.354 over whole periods.
    return std::sqrt(sum / static_cast<double>(samples.size())) / 32768.0;
}

double tonePower(const std::vector<std::int16_t>& samples, double frequency, int rate) {
    if (samples.empty()) {
        return 0.0;
    }
    // This factor alone selects the frequency; it is 0 for a quarter of the rate, such as 12000 Hz
    // at 48000.
    const double coefficient = 2.0 * std::cos(2.0 * std::numbers::pi * frequency / rate);
    double previous = 0.0;
    double beforePrevious = 0.0;
    for (const std::int16_t sample : samples) {
        const double current = sample / 32768.0 + coefficient * previous - beforePrevious;
        beforePrevious = previous;
        previous = current;
    }
    // Only the last two states are needed. With a coefficient of 0 the samples 16384, 0, -16384, 0
    // give the states 0.5, 0, -1, 0, so the power is 1 and the result 1/16 = 0.0625, which is
    // A^2/4 for A = 0.5.
    const double power = previous * previous + beforePrevious * beforePrevious -
                         coefficient * previous * beforePrevious;
    const double n = static_cast<double>(samples.size());
    // A full-scale sine at `frequency` gives (n/2)^2; normalise so that it reads 0.25 (= A^2/4).
    return power / (n * n);
}

} // namespace zadi::test
