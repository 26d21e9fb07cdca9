#pragma once
// The SIP rig a case runs in, as run_case.sh prepared it (Kamailio and rtpengine started, a
// private PulseAudio), and what a case does with it: read the registrar, stop and start the
// server, read the proxy's log, run other programs.

#include <QProcess>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>

namespace zadi::interop {

// Runs the event loop until `done` holds or `limit` of real time passed; false on time-out.
bool spinUntil(const std::function<bool()>& done, std::chrono::milliseconds limit);
void spinFor(std::chrono::milliseconds duration);

class Rig {
public:
    static QString dir();
    static QString wssUrl() { return QStringLiteral("wss://127.0.0.1:8443"); }
    // "secret" + extension, as the rig's user table has it.
    static QString password(const QString& extension) {
        return QStringLiteral("secret") + extension;
    }

    // Runs a program to its end and gives what it printed.
    static QString run(const QString& program, const QStringList& arguments);
    // Number of registered contacts of `extension` in the registrar.
    static int bindings(const QString& extension);
    // The registrar's dump (kamcmd ul.dump).
    static QString registrar();
    // Kills every Kamailio process of the rig at once, as a crash would (rtpengine, and the
    // media it relays, keeps running); starts it again.
    static void kill();
    static void start();
    // Lines of the proxy's log that contain `text`.
    static QStringList proxyLog(const QString& text);
};

// A program started for a case (another phone, a peer); killed when the object goes.
class Companion {
public:
    Companion(const QString& program, const QStringList& arguments, const QString& name);
    ~Companion();
    // Whether its output (stdout and stderr, kept in the rig folder) holds `text` `count` times.
    bool printed(const QString& text, int count = 1) const;
    QString output() const;
    bool waitPrinted(const QString& text, std::chrono::milliseconds limit, int count = 1) const;
    bool waitFinished(std::chrono::milliseconds limit);
    int exitCode() const { return process_.exitCode(); }

private:
    QProcess process_;
    QString outputPath_;
};

// The WebRTC SIP peer (JsSIP on libwebrtc) as extension `extension`.
std::unique_ptr<Companion> sipPeer(const QString& name, const QString& extension,
                                   const QStringList& arguments);
// Whether `hz` dominates the second half of the WAV recording at `path`.
bool toneIn(const QString& path, int hz);
// Whether the second half of the call recording (Ogg Opus) at `oggPath` mixes both tones.
bool tonesInRecording(const QString& oggPath, int hz, int otherHz);

// sipp as extension `extension` on `port`, registered (synchronously), then playing the
// scenario in `scenarioText` (the text of a sipp scenario file) for one call.
std::unique_ptr<Companion> sippUas(const QString& name, const QString& extension, int port,
                                   const QString& scenarioText);
// The text of one of the rig's sipp scenarios.
QString rigScenario(const QString& fileName);

// zadi-cli with an account of the rig: `zadi-cli MODE [ARGS...] --ws-url ... --user EXT`.
std::unique_ptr<Companion> zadiCli(const QString& name, const QString& extension,
                                   const QStringList& arguments);

} // namespace zadi::interop
