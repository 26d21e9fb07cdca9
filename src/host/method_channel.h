#pragma once
// A named method channel between the program and its native host: one method name plus one
// argument value in, one reply value out, asynchronously. Values are QVariant maps, lists, text,
// booleans, numbers or null. The same interface serves both directions: the program calls the
// host's "softphone/audio" channel, and the host calls the program's "softphone/shell" handler.
//
// Failures are thrown as ChannelError from the awaited task: a method the other side does not
// know ("not_implemented"), an argument of the wrong shape ("bad_arguments"), or a host failure.
// A reply of null (an invalid QVariant) is a valid answer, not a failure.

#include <QCoro/QCoroTask>
#include <QString>
#include <QVariant>
#include <QtCore/qglobal.h>

#include <exception>
#include <string>

namespace zadi::host {

inline const QString audioChannelName = QStringLiteral("softphone/audio");
inline const QString shellChannelName = QStringLiteral("softphone/shell");

// Error codes carried by ChannelError.
namespace channel_error {
inline const QString notImplemented = QStringLiteral("not_implemented");
inline const QString badArguments = QStringLiteral("bad_arguments");
inline const QString unavailable = QStringLiteral("unavailable");
inline const QString deviceNotFound = QStringLiteral("device_not_found");
inline const QString failed = QStringLiteral("failed");
} // namespace channel_error

// A failed channel call: a short machine-readable code and a human-readable message.
class ChannelError : public std::exception {
public:
    ChannelError(QString code, QString message)
        : code_(std::move(code))
        , message_(std::move(message))
        , what_(message_.toStdString()) {}
    const QString& code() const { return code_; }
    const QString& message() const { return message_; }
    const char* what() const noexcept override { return what_.c_str(); }

private:
    QString code_;
    QString message_;
    std::string what_;
};

class MethodChannel {
public:
    virtual ~MethodChannel() = default;
    // Calls `method` with `arguments` (null when the method takes none). Throws ChannelError.
    virtual QCoro::Task<QVariant> invoke(QString method, QVariant arguments = {}) = 0;
};

} // namespace zadi::host
