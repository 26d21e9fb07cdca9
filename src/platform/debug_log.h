#pragma once
// The program's debug log: plain lines, no level or time stamp. Every line passes the secret
// filter before it reaches a sink, so passwords, tokens and Authorization headers never land in
// stderr or in the log file.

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

// Writes each line to stderr and appends it to the per-user log file.
class StandardLogSink final : public LogSink {
public:
    explicit StandardLogSink(QString filePath);
    void write(const QString& line) override;
    const QString& filePath() const { return filePath_; }

private:
    QString filePath_;
};

// Keeps the lines in memory, for tests.
class MemoryLogSink final : public LogSink {
public:
    void write(const QString& line) override { lines.push_back(line); }
    std::vector<QString> lines;
};

// Removes secrets from a line: every registered secret value, and the values of Authorization
// headers, digest responses, passwords and tokens written as "key: value", "key=value" or JSON.
QString redactSecrets(const QString& line);

class DebugLog {
public:
    // Lines go to `sink` from now on; nullptr restores the standard sink.
    static void setSink(std::shared_ptr<LogSink> sink);
    // The standard sink's log file: <per-user data folder>/log/zadi.log.
    static QString defaultFilePath();
    static void write(const QString& line);
    // A value that must never be written (a password, a device token). Empty values are ignored.
    static void registerSecret(const QString& value);
};

// Shorthand: zadi::platform::debugLog("Presence falhou: " + error).
inline void debugLog(const QString& line) { DebugLog::write(line); }

} // namespace zadi::platform
