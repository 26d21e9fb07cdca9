#pragma once
// zadi-cli run as the phone under attack: its own home folder (so its log file is this run's
// alone), leak detection on, its JSON events and standard error collected, and its peak
// resident memory read before it exits.

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include <functional>
#include <vector>

namespace zadi::hostile {

class CliProcess {
public:
    // Starts `PROGRAM COMMAND... --ws-url URL --domain pbx.test --user 201` with `password`;
    // PROGRAM is a zadi-cli.
    CliProcess(const QString& program, const QStringList& command, const QString& wsUrl,
               const QString& password);
    ~CliProcess();

    // Runs the event loop until `done` holds or `seconds` pass; false on time-out.
    static bool spinUntil(const std::function<bool()>& done, int seconds = 20);

    // The JSON events printed so far.
    const std::vector<nlohmann::json>& events();
    bool sawEvent(const std::string& key, const std::string& value);
    // The "state" of the last event; empty before any.
    std::string lastState();
    // Peak and present resident memory of the process, in KiB (0 once it has exited).
    long peakRssKib() const { return memoryKib("VmHWM:"); }
    long rssKib() const { return memoryKib("VmRSS:"); }
    void interrupt();
    bool finished() const { return process_.state() == QProcess::NotRunning; }
    // The exit status of the ended process; -1 when it crashed or was killed.
    int exitStatus() const;
    QByteArray standardError();
    // The debug log file the process wrote.
    QByteArray logFile() const;

private:
    long memoryKib(const QByteArray& field) const;

    QTemporaryDir home_;
    QProcess process_;
    QByteArray out_;
    QByteArray err_;
    std::vector<nlohmann::json> events_;
};

} // namespace zadi::hostile
