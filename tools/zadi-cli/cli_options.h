#pragma once
// Command line of zadi-cli: the command, its arguments and the account options. The password
// never comes from the command line: from --password-file or the ZADI_PASSWORD variable.

#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

namespace zadi::cli {

// What a call command does with its call, and with which audio. Times in seconds; negative
// for never.
struct CallActions {
    int toneHz = 0;             // the microphone is a sine of this frequency; 0: a real microphone
    QString recordFile;         // WAV of what the far end sends
    QString capture;            // capture device (sound-server name); empty: the default
    QString playout;            // playout device; empty: the default
    QString stun;               // "host:port"
    double captureFragment = 0; // milliseconds of audio per microphone read; 0: the default
    double duration = -1;       // hang up this long after the call is confirmed
    double hangupAfter = -1;    // hang up this long after the call started, whatever its state
    double hangupRinging = -1;  // hang up this long after the far end started ringing
    QString dtmf;               // sent 2 s after the call's media connects
    double holdAfter = -1;      // hold this long after confirmed, resume as long after that
    QString transferTo;         // blind transfer 1 s after confirmed
    QString attendedTo;         // attended transfer to this target, 1 s after confirmed
    bool reject = false;        // answer: reject incoming calls with 480
    bool acceptRefer = false;   // answer: accept a blind REFER and call its target
};

struct CliOptions {
    enum class Command { Register, Subscribe, Call, Answer };
    Command command = Command::Register;
    QString target;         // subscribe, call: extension or SIP URI
    QString event;          // subscribe: "presence" or "dialog"
    unsigned expires = 900; // subscribe: seconds asked for in SUBSCRIBE
    QString wsUrl;
    QString domain;
    QString user;
    QString displayName;
    QString password;
    bool insecureTls = false;
    QString pinnedCertificate; // SHA-256 of the one server certificate trusted when it fails checks
    CallActions call;
};

struct CliError {
    QString message;
};

// `arguments` without the program name; `environmentPassword` is ZADI_PASSWORD (null if unset).
std::variant<CliOptions, CliError> parseCliOptions(const QStringList& arguments,
                                                   const QString& environmentPassword);

QString cliUsage();

} // namespace zadi::cli
