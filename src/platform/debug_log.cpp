#include "debug_log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

#include <cstdio>
#include <set>

namespace zadi::platform {

namespace {

const QString kMask = QStringLiteral("***");

std::shared_ptr<LogSink>& currentSink()
{
    static std::shared_ptr<LogSink> sink;
    return sink;
}

std::set<QString>& secrets()
{
    static std::set<QString> values;
    return values;
}

const std::vector<QRegularExpression>& secretPatterns()
{
    static const std::vector<QRegularExpression> patterns = [] {
        const auto ci = QRegularExpression::CaseInsensitiveOption;
        return std::vector<QRegularExpression>{
            // SIP and HTTP credentials headers: keep the scheme word, drop the rest of the line.
            QRegularExpression(QStringLiteral(R"re(((?:proxy-)?authorization\s*:\s*\w+)[^\r\n]*)re"), ci),
            QRegularExpression(QStringLiteral(R"re((x-device-token\s*:\s*)[^\r\n]*)re"), ci),
            // key=value, key: value and "key": "value" for secret-looking keys.
            QRegularExpression(
                QStringLiteral(R"re(("?(?:password|passwd|senha|secret|token|device_token|sippassword|pass|response)"?\s*[:=]\s*)("(?:[^"\\]|\\.)*"|[^\s,;&}]+))re"),
                ci),
        };
    }();
    return patterns;
}

} // namespace

QString redactSecrets(const QString& line)
{
    QString out = line;
    for (const QString& secret : secrets())
        out.replace(secret, kMask);
    const auto& patterns = secretPatterns();
    out.replace(patterns[0], QStringLiteral("\\1 ") + kMask);
    out.replace(patterns[1], QStringLiteral("\\1") + kMask);
    out.replace(patterns[2], QStringLiteral("\\1") + kMask);
    return out;
}

StandardLogSink::StandardLogSink(QString filePath) : filePath_(std::move(filePath))
{
    QDir().mkpath(QFileInfo(filePath_).absolutePath());
}

void StandardLogSink::write(const QString& line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
    QFile file(filePath_);
    if (file.open(QIODevice::Append | QIODevice::WriteOnly))
        file.write(bytes);
}

void DebugLog::setSink(std::shared_ptr<LogSink> sink) { currentSink() = std::move(sink); }

QString DebugLog::defaultFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) +
           QStringLiteral("/log/zadi.log");
}

void DebugLog::write(const QString& line)
{
    auto& sink = currentSink();
    if (!sink)
        sink = std::make_shared<StandardLogSink>(defaultFilePath());
    sink->write(redactSecrets(line));
}

void DebugLog::registerSecret(const QString& value)
{
    if (value.size() >= 3)
        secrets().insert(value);
}

} // namespace zadi::platform
