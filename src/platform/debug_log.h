#pragma once
// The program's debug log: plain lines, no level or time stamp. Every line passes the secret
// filter before it reaches a sink, so passwords, tokens and Authorization headers never land in
// stderr or in the log file; control characters are escaped and long lines cut, so nothing a
// server sends can forge lines, drive the terminal or make one line huge. Any thread may write.

#include "debug_log_secrets.h"
#include "debug_log_text.h"

#include <QFile>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace zadi::platform {

class LogSink {
public:
    virtual ~LogSink() = default;
    virtual void write(const QString& line) = 0;
};

// Writes each line to stderr and appends it to the per-user log file. A file that would grow
// past `maxFileBytes` is renamed to "<path>.1" (replacing the one before) and a new one begun, so
// the log never takes more than twice that on disk.
class StandardLogSink final : public LogSink {
public:
    static constexpr qint64 kDefaultMaxFileBytes = 2 * 1024 * 1024;

    explicit StandardLogSink(QString filePath, qint64 maxFileBytes = kDefaultMaxFileBytes);
    void write(const QString& line) override;
    const QString& filePath() const { return filePath_; }

private:
    bool openFile();

    QString filePath_;
    qint64 maxFileBytes_;
    QFile file_;
};

// Keeps the lines in memory, for tests.
class MemoryLogSink final : public LogSink {
public:
    void write(const QString& line) override { lines.push_back(line); }
    std::vector<QString> lines;
};

class DebugLog {
public:
    // Lines go to `sink` from now on; nullptr restores the standard sink.
    static void setSink(std::shared_ptr<LogSink> sink);
    // The standard sink's log file: <per-user data folder>/log/zadi.log.
    static QString defaultFilePath();
    // Writes `line` after the secret filter, with control characters escaped and at most
    // kMaxLogLine characters.
    static void write(const QString& line);
    // A value that must never be written (a password, a device token). Empty values are ignored.
    static void registerSecret(const QString& value);
};

// Shorthand: zadi::platform::debugLog("Presence falhou: " + error).
inline void debugLog(const QString& line) {
    DebugLog::write(line);
}

} // namespace zadi::platform
