#pragma once
// Raised when a stored record's JSON text cannot be read: not JSON, not the expected shape, or a
// member holding a value of the wrong JSON type.

#include <QString>

#include <stdexcept>

namespace zadi::app {

class DecodeError : public std::runtime_error {
public:
    explicit DecodeError(const QString& message)
        : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
};

} // namespace zadi::app
