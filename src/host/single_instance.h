#pragma once
// One running program per user and profile. The first launch listens on a local socket in the
// user's private runtime folder; a later launch hands its provisioning text and its links to it
// (and asks it to come to the front) and ends. A start-up lock beside the socket makes "connect or
// listen" one step, so two launches at once cannot both listen; a socket left behind by a crash is
// replaced.
//
// Only the same user may talk to the running program: the socket lives in the 0700 runtime
// folder with owner-only access, and the running program checks every peer's user id
// (SO_PEERCRED) before reading a byte. Messages are read as instance_message frames; any that
// are not well-formed are dropped.

#include <QLockFile>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>

class QLocalServer;
class QLocalSocket;

namespace zadi::host {

class SingleInstance final : public QObject {
    Q_OBJECT
public:
    enum class Claim {
        Primary,   // no other instance runs: this one holds the start-up lock until listen()
        Forwarded, // the running instance took the links (and text): this launch ends here
        Alone,     // the runtime folder cannot hold the lock or socket: run without hand-off
        Busy,      // another launch holds the start-up lock and did not finish in time
    };

    // The socket of the default profile, or of the profile named `profileKey`, in the user's
    // runtime folder (XDG_RUNTIME_DIR).
    static QString socketPathFor(const QString& profileKey = {});

    // `socketPath` is where the running instance listens; its lock file is socketPath + ".lock".
    explicit SingleInstance(QString socketPath, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Needs no event loop: call it before the application object exists. Links that are not
    // telephone links, or too long to send, are left out of the hand-off. A provisioning text
    // (none when empty) goes first; one too long to send makes the claim Busy, never lost.
    Claim claim(const QStringList& links, const QString& provisioning = {},
                std::chrono::milliseconds lockWait = std::chrono::seconds(20));
    // Needs the event loop: replaces a stale socket, listens and releases the start-up lock.
    // False when the socket cannot be opened (the program then runs without hand-off).
    bool listen();

    const QString& socketPath() const { return socketPath_; }

signals:
    void linkReceived(const QString& link);
    void provisioningReceived(const QString& text);
    void activationRequested();

private:
    void acceptPending();
    void serve(QLocalSocket* socket);

    QString socketPath_;
    QLockFile lock_;
    std::unique_ptr<QLocalServer> server_;
    int openConnections_ = 0;
};

} // namespace zadi::host
