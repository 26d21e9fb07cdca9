#pragma once
// What the program's command line asks for, read before the window exists. Options:
// --version, -h/--help, --profile DIR (also --profile=DIR; without it the ZADI_PROFILE
// environment variable), --provision FILE (also --provision=FILE), --central-server URL (also
// --central-server=URL; an empty URL names none), --hidden (start without showing the window,
// as the login autostart does). Every other argument stays
// for the desktop shell, which dials the links among them and ignores the rest; after "--"
// nothing is read as an option.

#include <QString>
#include <QStringList>

#include <optional>

namespace zadi::app {

struct CommandLine {
    enum class Action { Run, Version, Help, Error };
    Action action = Action::Run;
    // The profile folder as given; empty for the default profile.
    QString profileDir;
    // The program's arguments after its name, without the options above.
    QStringList arguments;
    // For Action::Error: what went wrong, in one line.
    QString error;
    // A provisioning text to add the accounts of at start; empty for none.
    QString provisionFile{};
    // The central server of this run as a URL ("" for none); absent when not given.
    std::optional<QString> centralServer{};
    // Start with the window hidden (the status icon, or a second launch, shows it).
    bool startHidden = false;

    bool operator==(const CommandLine&) const = default;
};

CommandLine parseCommandLine(const QStringList& arguments, const QString& profileFromEnvironment);

// The answers of --help and --version, each ending in a newline.
QString commandLineHelp();
QString commandLineVersion();

} // namespace zadi::app
