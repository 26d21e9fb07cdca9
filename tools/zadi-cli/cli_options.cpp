/*
 * Turns the argument list into filled options or one error message. The command word comes first
 * and fixes which options are accepted; a loop then consumes the rest, writing values straight
 * into the options through pointers. Checks that need the whole line run after the loop, and the
 * password is settled last, so a password file is opened only once everything else has passed. The
 * first problem found ends the parse, so one error is reported at a time.
 */
#include "cli_options.h"

#include "media/media_engine.h"

#include <QFile>

#include <map>

namespace zadi::cli {
namespace {

// Takes the first line of the file as the password, reading at most 4096 bytes of it. An empty
// file gives an empty password rather than an error; only a file that cannot be opened fills
// `error`.
std::optional<QString> readPasswordFile(const QString& path, QString& error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("cannot read the password file: ") + file.errorString();
        return std::nullopt;
    }
    QByteArray line = file.readLine(4096);
    // Editors end the line with "\n" or "\r\n", which is not part of the password: "abc\r\n"
    // becomes "abc". Spaces are kept.
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    return QString::fromUtf8(line);
}

} // namespace

// Written by hand, apart from the parser's tables: an option added to or removed from
// parseCliOptions() has to be changed here too.
QString cliUsage() {
    return QStringLiteral(
        "usage: zadi-cli register [account options]\n"
        "       zadi-cli devices\n"
        "       zadi-cli subscribe EXT --event presence|dialog [--expires SECONDS] [account "
        "options]\n"
        "       zadi-cli call TARGET [call options] [account options]\n"
        "       zadi-cli answer [--reject] [--accept-refer] [call options] [account options]\n"
        "call options: --tone HZ --record FILE.wav --capture DEV --playout DEV --stun HOST:PORT\n"
        "              --capture-fragment MS (5 to 20)\n"
        "              --duration S --hangup-after S --hangup-ringing S --dtmf DIGITS\n"
        "              --hold-after S\n"
        "              --transfer-to EXT --attended-to EXT\n"
        "account options: --ws-url wss://host:port --domain DOMAIN --user USER\n"
        "                 [--display-name NAME] [--insecure-tls] [--pin-certificate SHA256]\n"
        "                 [--password-file FILE]\n"
        "the password comes from --password-file or the ZADI_PASSWORD variable");
}

std::variant<CliOptions, CliError> parseCliOptions(const QStringList& arguments,
                                                   const QString& environmentPassword) {
    CliOptions options;
    if (arguments.isEmpty())
        return CliError{QStringLiteral("missing command")};
    const QString command = arguments.front();
    int i = 1;
    if (command == QLatin1String("register")) {
        options.command = CliOptions::Command::Register;
    } else if (command == QLatin1String("subscribe") || command == QLatin1String("call")) {
        options.command = command == QLatin1String("call") ? CliOptions::Command::Call
                                                           : CliOptions::Command::Subscribe;
        // A word starting with "--" here means the target was left out: `call --tone 440` reports
        // that call needs an extension instead of dialling "--tone".
        if (arguments.size() < 2 || arguments[1].startsWith(QLatin1String("--")))
            return CliError{command + QStringLiteral(" needs an extension")};
        options.target = arguments[1];
        i = 2;
    } else if (command == QLatin1String("answer")) {
        options.command = CliOptions::Command::Answer;
    } else {
        return CliError{QStringLiteral("unknown command: ") + command};
    }

    // These two gate the options below. An option of another command falls through to "unknown
    // option", as `register --tone 440` does.
    const bool calls = options.command == CliOptions::Command::Call ||
                       options.command == CliOptions::Command::Answer;
    const bool answers = options.command == CliOptions::Command::Answer;
    CallActions& actions = options.call;
    QString passwordFile;
    QString expires;
    QString tone;
    // Call options that take a number: where it goes, and the range it must lie in.
    struct Number {
        double* value;
        bool (*valid)(double);
        const char* range;
    };
    // Negative numbers are refused, so the -1 that stands for never can only come from the
    // default. "nan" fails both comparisons and is refused as well.
    const auto seconds = [](double value) { return value >= 0 && value <= 86400; };
    // Uses the same conversion main() applies when it sets up the media engine, so a value
    // accepted here also converts there. The range in the message is separate text.
    const auto fragment = [](double value) { return media::captureFragmentOf(value).has_value(); };
    const char* secondsRange = "between 0 and 86400 seconds";
    std::map<QString, Number> numbers{
        {QStringLiteral("--duration"), {&actions.duration, seconds, secondsRange}},
        {QStringLiteral("--hangup-after"), {&actions.hangupAfter, seconds, secondsRange}},
        {QStringLiteral("--hangup-ringing"), {&actions.hangupRinging, seconds, secondsRange}},
        {QStringLiteral("--hold-after"), {&actions.holdAfter, seconds, secondsRange}},
        {QStringLiteral("--capture-fragment"),
         {&actions.captureFragment, fragment, "between 5 and 20 milliseconds"}}};
    // Values kept as text. --tone goes to a local string first, because it becomes a number only
    // after the loop.
    std::map<QString, QString*> callTexts{{QStringLiteral("--record"), &actions.recordFile},
                                          {QStringLiteral("--capture"), &actions.capture},
                                          {QStringLiteral("--playout"), &actions.playout},
                                          {QStringLiteral("--stun"), &actions.stun},
                                          {QStringLiteral("--dtmf"), &actions.dtmf},
                                          {QStringLiteral("--transfer-to"), &actions.transferTo},
                                          {QStringLiteral("--attended-to"), &actions.attendedTo},
                                          {QStringLiteral("--tone"), &tone}};
    for (; i < arguments.size(); ++i) {
        const QString& name = arguments[i];
        if (name == QLatin1String("--insecure-tls")) {
            options.insecureTls = true;
            continue;
        }
        if (answers && name == QLatin1String("--reject")) {
            actions.reject = true;
            continue;
        }
        if (answers && name == QLatin1String("--accept-refer")) {
            actions.acceptRefer = true;
            continue;
        }
        if (calls && numbers.contains(name)) {
            if (i + 1 >= arguments.size())
                return CliError{name + QStringLiteral(" needs a value")};
            const Number& number = numbers.at(name);
            bool ok = false;
            // The increment steps over the value, so the loop's own increment lands on the next
            // option. When an option is repeated, the last value wins.
            const double value = arguments[++i].toDouble(&ok);
            if (!ok || !number.valid(value))
                return CliError{name + QStringLiteral(" must be ") + QLatin1String(number.range)};
            *number.value = value;
            continue;
        }
        // Has its own message ahead of the unknown-option branch, covering both `--password X` and
        // `--password=X`. `--password-file` matches neither test and goes on to its branch below.
        if (name == QLatin1String("--password") || name.startsWith(QLatin1String("--password=")))
            return CliError{QStringLiteral(
                "the password is never taken from the command line: use --password-file or "
                "ZADI_PASSWORD")};
        QString* field = nullptr;
        if (name == QLatin1String("--ws-url"))
            field = &options.wsUrl;
        else if (name == QLatin1String("--domain"))
            field = &options.domain;
        else if (name == QLatin1String("--user"))
            field = &options.user;
        else if (name == QLatin1String("--display-name"))
            field = &options.displayName;
        else if (name == QLatin1String("--password-file"))
            field = &passwordFile;
        else if (name == QLatin1String("--pin-certificate"))
            field = &options.pinnedCertificate;
        else if (name == QLatin1String("--expires") &&
                 options.command == CliOptions::Command::Subscribe)
            field = &expires;
        else if (name == QLatin1String("--event") &&
                 options.command == CliOptions::Command::Subscribe)
            field = &options.event;
        else if (calls && callTexts.contains(name))
            field = callTexts.at(name);
        else
            return CliError{QStringLiteral("unknown option: ") + name};
        // The next word is the value whatever it looks like: `--user --domain x` sets the user to
        // "--domain" and then fails on "x".
        if (i + 1 >= arguments.size())
            return CliError{name + QStringLiteral(" needs a value")};
        *field = arguments[++i];
    }

    if (options.wsUrl.isEmpty() || options.domain.isEmpty() || options.user.isEmpty())
        return CliError{QStringLiteral("--ws-url, --domain and --user are required")};
    // The event has no default, so leaving --event out of a subscribe command ends here too.
    if (options.command == CliOptions::Command::Subscribe &&
        options.event != QLatin1String("presence") && options.event != QLatin1String("dialog"))
        return CliError{QStringLiteral("--event must be presence or dialog")};
    // An empty string means no tone was asked for, and toneHz stays 0, the real microphone.
    // "440.5" is refused because toInt() takes whole numbers only.
    if (!tone.isEmpty()) {
        bool ok = false;
        actions.toneHz = tone.toInt(&ok);
        if (!ok || actions.toneHz < 20 || actions.toneHz > 20000)
            return CliError{QStringLiteral("--tone must be between 20 and 20000 Hz")};
    }
    // Without --expires the default of 900 stands. "-5" fails in toUInt(), and 0 is refused
    // explicitly.
    if (!expires.isEmpty()) {
        bool ok = false;
        options.expires = expires.toUInt(&ok);
        if (!ok || options.expires == 0 || options.expires > 86400)
            return CliError{QStringLiteral("--expires must be between 1 and 86400 seconds")};
    }
    // The file takes precedence over the environment. If it cannot be read the parse fails; there
    // is no fallback to the variable.
    if (!passwordFile.isEmpty()) {
        QString error;
        auto password = readPasswordFile(passwordFile, error);
        if (!password)
            return CliError{error};
        options.password = *password;
    } else if (!environmentPassword.isNull()) {
        options.password = environmentPassword;
    } else {
        return CliError{QStringLiteral("no password: use --password-file or ZADI_PASSWORD")};
    }
    return options;
}

} // namespace zadi::cli
