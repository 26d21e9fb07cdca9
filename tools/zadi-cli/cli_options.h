#pragma once
// Command line of zadi-cli: the command, its arguments and the account options. The password
// never comes from the command line: from --password-file or the ZADI_PASSWORD variable.

#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

namespace zadi::cli {

struct CliOptions {
    enum class Command { Register, Subscribe };
    Command command = Command::Register;
    QString target;         // subscribe: extension or SIP URI
    QString event;          // subscribe: "presence" or "dialog"
    unsigned expires = 900; // subscribe: seconds asked for in SUBSCRIBE
    QString wsUrl;
    QString domain;
    QString user;
    QString displayName;
    QString password;
    bool insecureTls = false;
};

struct CliError {
    QString message;
};

// `arguments` without the program name; `environmentPassword` is ZADI_PASSWORD (null if unset).
std::variant<CliOptions, CliError> parseCliOptions(const QStringList& arguments,
                                                   const QString& environmentPassword);

QString cliUsage();

} // namespace zadi::cli
