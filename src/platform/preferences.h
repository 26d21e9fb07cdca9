#pragma once
// The per-user key-value preferences store: texts, booleans, reals and lists of text. Keys are
// wire formats. Every write is on disk when the call returns; a failed write throws.

#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

namespace zadi::platform {

// A write (or removal) that did not reach the disk.
class PreferencesError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Preferences {
public:
    virtual ~Preferences() = default;

    virtual bool contains(const QString& key) const = 0;
    // Absent when the key is missing or holds a value of another kind.
    virtual std::optional<QString> getString(const QString& key) const = 0;
    virtual std::optional<bool> getBool(const QString& key) const = 0;
    virtual std::optional<double> getDouble(const QString& key) const = 0;
    virtual std::optional<QStringList> getStringList(const QString& key) const = 0;

    virtual void setString(const QString& key, const QString& value) = 0;
    virtual void setBool(const QString& key, bool value) = 0;
    virtual void setDouble(const QString& key, double value) = 0;
    virtual void setStringList(const QString& key, const QStringList& value) = 0;
    virtual void remove(const QString& key) = 0;
};

} // namespace zadi::platform
