#pragma once
// Where one profile of the program keeps its state. The default profile uses the per-user
// locations. A profile folder holds its own preferences file (accounts, settings, history,
// contacts) and debug log, and has its own single-instance socket and secret-store service, so
// that two phones with different folders run side by side without touching each other.

#include <QString>

#include <stdexcept>

namespace zadi::app {

// A profile folder that cannot be created or written; message() is for the user.
class ProfileError : public std::runtime_error {
public:
    explicit ProfileError(const QString& message)
        : std::runtime_error(message.toStdString())
        , message_(message) {}
    const QString& message() const { return message_; }

private:
    QString message_;
};

class AppProfile {
public:
    // The default profile.
    AppProfile() = default;
    // The profile kept in `folder` (relative to the current folder when not absolute). Creates
    // the folder, readable by its owner only, when it does not exist; throws ProfileError.
    static AppProfile inFolder(const QString& folder);

    bool isDefault() const { return folder_.isEmpty(); }
    // The absolute, canonical folder; empty for the default profile.
    const QString& folder() const { return folder_; }
    // The preferences file.
    QString settingsFile() const;
    // The debug log file; empty for the default profile (the log's own default).
    QString logFile() const;
    // A short name of the folder (16 hexadecimal digits); empty for the default profile.
    QString key() const;
    // The service name under which the profile's secrets are kept.
    QString credentialService() const;

private:
    QString folder_;
};

} // namespace zadi::app
