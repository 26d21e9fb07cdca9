/*
 * Passes a later launch's work to the instance already running, over a Unix socket guarded by a
 * lock file. claim() takes the lock and tries to connect; when a peer of the same user answers, it
 * writes the frames and releases the lock. When nobody answers it returns Primary with the lock
 * still held, and listen() must follow to open the socket and let the lock go. On the listening
 * side acceptPending() screens each connection and serve() turns its frames into signals.
 */
#include "host/single_instance.h"

#include "host/instance_message.h"
#include "host/shell_link.h"
#include "platform/debug_log.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <optional>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace zadi::host {

namespace {

constexpr int maxOpenConnections = 8;

void logLine(const QString& text) {
    platform::debugLog(QStringLiteral("instância única: ") + text);
}

// The user id of the process at the other end of a connected local socket.
std::optional<uid_t> peerUid(int fd) {
    ucred credentials{};
    socklen_t size = sizeof credentials;
    // The kernel supplies these credentials, not the peer. A failed query gives nullopt, which
    // never equals a uid, so both callers treat it as another user's process.
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) {
        return std::nullopt;
    }
    return credentials.uid;
}

// Strictly less, so a terminating zero still fits: with a 108-byte sun_path the longest name is
// 107 bytes. connectTo() copies without checking and relies on this.
bool fitsSocketAddress(const QString& path) {
    return QFile::encodeName(path).size() < static_cast<qsizetype>(sizeof(sockaddr_un::sun_path));
}

// A blocking client socket connected to `path`; -1 when nobody listens there.
int connectTo(const QString& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    std::memcpy(address.sun_path, name.constData(), static_cast<size_t>(name.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    int result;
    do {
        result = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// send() may take fewer bytes than offered, so the loop resumes where it stopped: if 4 of 10 bytes
// went out, the next call offers the 6 from offset 4.
bool sendAll(int fd, const QByteArray& bytes) {
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        // Without MSG_NOSIGNAL a peer that has closed would raise SIGPIPE, which by default ends
        // the process, instead of returning an error.
        const ssize_t written = ::send(fd, bytes.constData() + sent,
                                       static_cast<size_t>(bytes.size() - sent), MSG_NOSIGNAL);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        sent += written;
    }
    return true;
}

// The frames of a hand-off: the provisioning text, each link that can be sent, then the request
// to come to the front.
QByteArray handOffFrames(const QStringList& links, const QString& provisioning) {
    QByteArray frames;
    if (!provisioning.isEmpty()) {
        frames = instance_message::encodeProvisioning(provisioning);
    }
    for (const QString& link : links) {
        if (!isShellLink(link)) {
            continue;
        }
        const QByteArray frame = instance_message::encode(link);
        if (frame.isEmpty()) {
            logLine(QStringLiteral("link longo demais, não enviado"));
            continue;
        }
        frames.append(frame);
    }
    // An empty text is the request to come to the front: serve() answers it with
    // activationRequested().
    return frames + instance_message::encode(QString());
}

} // namespace

QString SingleInstance::socketPathFor(const QString& profileKey) {
    const QString name = profileKey.isEmpty()
                             ? QStringLiteral("quorvix-zadi.sock")
                             : QStringLiteral("quorvix-zadi-%1.sock").arg(profileKey);
    return QDir(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation)).filePath(name);
}

SingleInstance::SingleInstance(QString socketPath, QObject* parent)
    : QObject(parent)
    , socketPath_(std::move(socketPath))
    , lock_(socketPath_ + QStringLiteral(".lock")) {
    // Only a lock whose process is gone is stale: a slow start-up keeps its lock.
    lock_.setStaleLockTime(0);
}

SingleInstance::~SingleInstance() = default;

SingleInstance::Claim SingleInstance::claim(const QStringList& links, const QString& provisioning,
                                            std::chrono::milliseconds lockWait) {
    if (!fitsSocketAddress(socketPath_)) {
        logLine(QStringLiteral("caminho do soquete longo demais: ") + socketPath_);
        return Claim::Alone;
    }
    // Checked before the lock is taken, because handOffFrames() would drop a text with an empty
    // encoding without a word.
    if (!provisioning.isEmpty() && instance_message::encodeProvisioning(provisioning).isEmpty()) {
        logLine(QStringLiteral("texto de provisionamento longo demais, não enviado"));
        return Claim::Busy;
    }
    if (!lock_.tryLock(lockWait)) {
        // A lock held by another launch may come free on a later try; any other error means the
        // lock file itself cannot be used, so waiting would not help.
        if (lock_.error() == QLockFile::LockFailedError) {
            return Claim::Busy;
        }
        logLine(QStringLiteral("trava falhou: ") + lock_.fileName());
        return Claim::Alone;
    }
    const int fd = connectTo(socketPath_);
    if (fd < 0) {
        return Claim::Primary;
    }
    Claim outcome = Claim::Forwarded;
    if (peerUid(fd) != ::geteuid()) {
        logLine(QStringLiteral("soquete de outro usuário: ") + socketPath_);
        outcome = Claim::Alone;
    } else if (!sendAll(fd, handOffFrames(links, provisioning))) {
        logLine(QStringLiteral("enviar falhou: ") + QString::fromLocal8Bit(std::strerror(errno)));
        outcome = Claim::Busy;
    }
    ::close(fd);
    // Forwarded means the bytes were written to the socket; no reply is awaited. Releasing here
    // lets the next waiting launch go on.
    lock_.unlock();
    return outcome;
}

bool SingleInstance::listen() {
    // Only a claim() that returned Primary leaves the lock held. After another outcome, or on a
    // repeated call, the socket file below may belong to a running instance and must stay.
    if (!lock_.isLocked()) {
        return false;
    }
    // Holding the lock while nobody answered on the socket: any file there is left from a crash.
    QLocalServer::removeServer(socketPath_);
    server_ = std::make_unique<QLocalServer>();
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_.get(), &QLocalServer::newConnection, this, &SingleInstance::acceptPending);
    const bool listening = server_->listen(socketPath_);
    if (!listening) {
        logLine(QStringLiteral("escutar falhou: ") + server_->errorString());
        server_.reset();
    }
    // Released only after listen(), so a launch waiting in claim() finds a socket it can connect
    // to. It is released on failure too, and that launch may then become Primary.
    lock_.unlock();
    return listening;
}

void SingleInstance::acceptPending() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        const std::optional<uid_t> uid = peerUid(static_cast<int>(socket->socketDescriptor()));
        if (uid != ::geteuid()) {
            logLine(QStringLiteral("conexão de outro usuário recusada"));
            // A refused socket never reaches serve(), so its deletion is arranged here and
            // openConnections_ stays as it is.
            socket->abort();
            socket->deleteLater();
        } else if (openConnections_ >= maxOpenConnections) {
            logLine(QStringLiteral("conexões demais, uma recusada"));
            socket->abort();
            socket->deleteLater();
        } else {
            serve(socket);
        }
    }
}

void SingleInstance::serve(QLocalSocket* socket) {
    ++openConnections_;
    auto reader = std::make_shared<instance_message::Reader>();
    const auto drain = [this, socket, reader] {
        while (socket->bytesAvailable() > 0 && !reader->broken()) {
            reader->append(socket->read(instance_message::maxBytes));
            const int droppedBefore = reader->dropped();
            while (const std::optional<QString> text = reader->next()) {
                if (text->isEmpty()) {
                    emit activationRequested();
                } else if (const std::optional<QString> provisioning =
                               instance_message::provisioningOf(*text)) {
                    emit provisioningReceived(*provisioning);
                } else {
                    emit linkReceived(*text);
                }
            }
            if (reader->dropped() != droppedBefore) {
                logLine(QStringLiteral("mensagem malformada ignorada"));
            }
        }
        if (reader->broken()) {
            logLine(QStringLiteral("mensagem grande demais, conexão fechada"));
            socket->abort();
        }
    };
    connect(socket, &QLocalSocket::readyRead, this, drain);
    // Bytes may still be unread when the peer closes, as claim() does right after sending, so they
    // are drained before the socket is deleted.
    connect(socket, &QLocalSocket::disconnected, this, [this, socket, drain] {
        drain();
        --openConnections_;
        socket->deleteLater();
    });
    // Data that came in before readyRead was connected would give no signal. Both handlers are in
    // place by now, so an abort() inside this call still lowers openConnections_.
    drain();
}

} // namespace zadi::host
