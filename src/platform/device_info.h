#pragma once
// What the program tells the central server about the machine it runs on: the computer's name,
// the operating system's name and display version, the application's version and the platform
// word ("linux", "windows").

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <stdexcept>

namespace zadi::platform {

// The system could not tell (the caller then sends empty texts).
class DeviceInfoError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class DeviceInfo {
public:
    virtual ~DeviceInfo() = default;

    // Device information; each may throw DeviceInfoError.
    virtual QString computerName() const = 0;
    virtual QString operatingSystemName() const = 0;
    // The release the system names for itself ("12 (bookworm)", "23H2"); "" when it has none.
    virtual QString operatingSystemDisplayVersion() const = 0;
    // Package information: the version this build was made as; may throw DeviceInfoError.
    virtual QString applicationVersion() const = 0;
    // "linux" or "windows": the running system, as the central server's bodies name it.
    virtual QString platform() const = 0;
};

// Name and version fields of an os-release file.
struct OsRelease {
    QString name;
    QString version;
};

// Reads NAME and VERSION (plain, double- or single-quoted, with shell escapes) from the text of
// an os-release file; missing fields stay empty.
OsRelease parseOsRelease(const QByteArray& text);

class SystemDeviceInfo final : public DeviceInfo {
public:
    // `osReleasePaths` are tried in order; the first readable one describes the system.
    explicit SystemDeviceInfo(QStringList osReleasePaths = {QStringLiteral("/etc/os-release"),
                                                            QStringLiteral("/usr/lib/os-release")});

    QString computerName() const override;
    QString operatingSystemName() const override { return os_.name; }
    QString operatingSystemDisplayVersion() const override { return os_.version; }
    QString applicationVersion() const override;
    QString platform() const override;

private:
    OsRelease os_;
};

} // namespace zadi::platform
