/*
 * Filters each line and hands it to the current sink, creating the standard one at the first write
 * that finds none. One mutex covers the sink, the registered secrets and the writing itself. The
 * standard sink writes to stderr first, so a log file that cannot be opened costs only the file
 * copy.
 */
#include "debug_log.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <cstdio>
#include <mutex>

namespace zadi::platform {

namespace {

std::shared_ptr<LogSink>& currentSink() {
    static std::shared_ptr<LogSink> sink;
    return sink;
}

// Lines come from any thread (Qt's own warnings among them): one at a time.
std::mutex& logMutex() {
    static std::mutex mutex;
    return mutex;
}

} // namespace

StandardLogSink::StandardLogSink(QString filePath, qint64 maxFileBytes)
    : filePath_(std::move(filePath))
    , maxFileBytes_(maxFileBytes)
    , file_(filePath_) {
    QDir().mkpath(QFileInfo(filePath_).absolutePath());
}

bool StandardLogSink::openFile() {
    return file_.isOpen() || file_.open(QIODevice::Append | QIODevice::WriteOnly);
}

void StandardLogSink::write(const QString& line) {
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
    if (!openFile())
        return;
    // With a limit of 100 and 90 bytes present, 10 more still fit and 11 rotate; an empty file
    // takes even an oversized line.
    if (file_.size() > 0 && file_.size() + bytes.size() > maxFileBytes_) {
        file_.close();
        const QString previous = filePath_ + QStringLiteral(".1");
        // QFile::rename() does not overwrite, so the older file goes first.
        QFile::remove(previous);
        QFile::rename(filePath_, previous);
        if (!openFile())
            return;
    }
    file_.write(bytes);
    file_.flush();
}

void DebugLog::setSink(std::shared_ptr<LogSink> sink) {
    const std::lock_guard lock(logMutex());
    currentSink() = std::move(sink);
}

QString DebugLog::defaultFilePath() {
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) +
           QStringLiteral("/log/zadi.log");
}

void DebugLog::write(const QString& line) {
    // The mutex is not recursive: a sink that logs from its own write() would deadlock.
    const std::lock_guard lock(logMutex());
    auto& sink = currentSink();
    if (!sink)
        sink = std::make_shared<StandardLogSink>(defaultFilePath());
    // Secrets are masked first, since escaping or cutting could alter one so that it no longer
    // matches.
    sink->write(capped(escapeControls(redactSecrets(line)), kMaxLogLine));
}

void DebugLog::registerSecret(const QString& value) {
    const std::lock_guard lock(logMutex());
    registerLogSecret(value);
}

} // namespace zadi::platform
