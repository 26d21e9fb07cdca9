// The single-instance socket in one process: hand-off, start-up lock, stale files and clients
// that send what they should not or are someone else.

#include "host/instance_message.h"
#include "host/single_instance.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zadi::host {
namespace {

// An upper bound for slow machines; the waits return as soon as their event happens.
constexpr int waitMs = 30'000;

// The running instance and its clients share one process and one thread, so what clients send is
// seen only when the event loop runs. Tests therefore send first, call settle(), and then compare
// links and activations.
class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Raw clients write to connections the running instance closes.
        ::signal(SIGPIPE, SIG_IGN);
        ASSERT_TRUE(dir.isValid());
        socketPath = dir.filePath(QStringLiteral("s"));
        // claim() must come before listen(): it decides who is primary, and only the primary opens
        // the socket. A failed ASSERT here keeps the test body from running.
        ASSERT_EQ(running.claim({}), SingleInstance::Claim::Primary);
        ASSERT_TRUE(running.listen());
    }

    // Sends raw bytes as a client and waits until the running instance has closed or read all.
    void sendRaw(const QByteArray& bytes) {
        // The results of the write and its wait are not checked, because an instance that refuses
        // the data may close the connection halfway through.
        QLocalSocket client;
        client.connectToServer(socketPath);
        ASSERT_TRUE(client.waitForConnected(waitMs));
        client.write(bytes);
        client.waitForBytesWritten(waitMs);
        client.disconnectFromServer();
        settle();
    }

    // Runs the event loop until a marker link sent after everything else has arrived.
    void settle() {
        // A test that expects nothing to arrive has no event to wait for, so a link of its own on
        // a new connection marks the end. Its arrival also shows that the instance still serves
        // new clients after whatever came before.
        QLocalSocket marker;
        marker.connectToServer(socketPath);
        ASSERT_TRUE(marker.waitForConnected(waitMs));
        marker.write(instance_message::encode(QStringLiteral("tel:marker")));
        marker.waitForBytesWritten(waitMs);
        while (!links.contains(QStringLiteral("tel:marker"))) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        // Leaves only the links of the test itself for comparison.
        links.removeAll(QStringLiteral("tel:marker"));
    }

    // Must stay above the instance, whose initializer asks it for the path. Members are destroyed
    // in reverse order, so the instance goes before its directory is removed.
    QTemporaryDir dir;
    QString socketPath;
    // Builds the path itself because socketPath is still empty here; SetUp fills it with the same
    // value later.
    SingleInstance running{dir.filePath(QStringLiteral("s"))};
    QStringList links;
    int activations = 0;
    // Connected during construction, before SetUp listens, so no early signal is missed.
    QMetaObject::Connection onLink =
        QObject::connect(&running, &SingleInstance::linkReceived,
                         [this](const QString& link) { links.append(link); });
    QMetaObject::Connection onActivation =
        QObject::connect(&running, &SingleInstance::activationRequested, [this] { ++activations; });
};

TEST_F(SingleInstanceTest, ALaterClaimHandsOverItsLinksAndAsksForTheWindow) {
    SingleInstance later(socketPath);
    // The file path is not a link and does not arrive. The other two come through unchanged, line
    // break included, with one activation for the whole claim and not one per link.
    EXPECT_EQ(later.claim({QStringLiteral("tel:1"), QStringLiteral("/tmp/file"),
                           QStringLiteral("sip:2;$(id)\n@h")}),
              SingleInstance::Claim::Forwarded);
    settle();
    EXPECT_EQ(links, (QStringList{QStringLiteral("tel:1"), QStringLiteral("sip:2;$(id)\n@h")}));
    EXPECT_EQ(activations, 1);
}

TEST_F(SingleInstanceTest, MalformedMessagesAreIgnoredAndTheConnectionGoesOn) {
    // In order: a length of 3 with three bytes that are not UTF-8, a good link, a length of 4 with
    // "echo", and three bytes of a length that is never completed. Only the link may come through.
    sendRaw(QByteArray::fromHex("00000003ffffff") +
            instance_message::encode(QStringLiteral("tel:ok")) + QByteArray::fromHex("00000004") +
            "echo" + QByteArray::fromHex("000000"));
    EXPECT_EQ(links, QStringList{QStringLiteral("tel:ok")});
    EXPECT_EQ(activations, 0);
}

TEST_F(SingleInstanceTest, AMegabyteIsRefusedAndTheNextClientIsStillServed) {
    sendRaw(QByteArray(1 << 20, 'A'));
    // Here the declared length is true: 0x00100000 is 1048576, exactly the bytes that follow. The
    // refusal must come from the size alone.
    QByteArray declared = QByteArray::fromHex("00100000") + QByteArray(1 << 20, '1');
    sendRaw(declared);
    EXPECT_TRUE(links.isEmpty());
    SingleInstance later(socketPath);
    EXPECT_EQ(later.claim({QStringLiteral("tel:9")}), SingleInstance::Claim::Forwarded);
    settle();
    EXPECT_EQ(links, QStringList{QStringLiteral("tel:9")});
}

TEST_F(SingleInstanceTest, AnotherUserIsRefusedEvenWhenTheSocketIsOpenToAll) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to act as another user";
    }
    // Opens the directory and the socket to everyone, so file permissions no longer stop the other
    // user and the refusal has to come from the instance itself.
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(socketPath).constData(), 0777), 0);
    // Frames and path are prepared before the fork, leaving the child little more than system
    // calls.
    const QByteArray frames = instance_message::encode(QStringLiteral("tel:666"));
    const QByteArray path = QFile::encodeName(socketPath);
    const pid_t child = ::fork();
    if (child == 0) {
        // Stays 1 unless every step works. The child leaves through _exit(), which skips
        // destructors and exit handlers, so it does not remove the parent's temporary directory.
        int status = 1;
        // The group has to change first: once the user id is no longer root, setgid() would be
        // refused.
        if (::setgid(65534) == 0 && ::setuid(65534) == 0) {
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            // Works although the parent is blocked in waitpid(): the kernel queues the connection
            // and the bytes until the parent's event loop runs.
            if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                ::write(fd, frames.constData(), static_cast<size_t>(frames.size())) ==
                    frames.size()) {
                status = 0;
            }
        }
        ::_exit(status);
    }
    int status = -1;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Proves that the child connected and wrote its whole frame; otherwise the empty list below
    // would show nothing.
    ASSERT_EQ(WEXITSTATUS(status), 0) << "the other user could not even connect";
    settle();
    EXPECT_TRUE(links.isEmpty());
    EXPECT_EQ(activations, 0);
}

TEST_F(SingleInstanceTest, TheSocketIsOpenToItsOwnerOnly) {
    // The mask drops the owner's bits, so the test demands no access for others without fixing
    // what the owner has.
    EXPECT_EQ(QFile::permissions(socketPath) &
                  (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
              QFile::Permissions());
}

TEST(SingleInstance, AStaleSocketAndAStaleLockDoNotBlockTheNextStart) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("s"));
    {
        // bind() creates the socket file and close() leaves it behind, so the path exists with
        // nobody listening.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(path);
        std::memcpy(address.sun_path, name.constData(), static_cast<size_t>(name.size()));
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
    }
    QProcess gone;
    gone.start(QStringLiteral("true"));
    ASSERT_TRUE(gone.waitForStarted(waitMs));
    // Read while the process is known to have started, since QProcess gives 0 once it has
    // finished.
    const qint64 gonePid = gone.processId();
    ASSERT_TRUE(gone.waitForFinished(waitMs));
    QFile lock(path + QStringLiteral(".lock"));
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    // The lock names the ended process and this host, so it looks like one left by a launch that
    // died.
    lock.write(QByteArray::number(gonePid) + "\nshell_tests\n" +
               QSysInfo::machineHostName().toUtf8() + "\n");
    lock.close();

    SingleInstance next(path);
    ASSERT_EQ(next.claim({QStringLiteral("tel:1")}), SingleInstance::Claim::Primary);
    EXPECT_TRUE(next.listen());
    SingleInstance later(path);
    EXPECT_EQ(later.claim({}), SingleInstance::Claim::Forwarded);
}

TEST(SingleInstance, ALaunchThatHoldsTheStartUpLockMakesOthersWait) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("s"));
    SingleInstance starting(path);
    ASSERT_EQ(starting.claim({}), SingleInstance::Claim::Primary);
    SingleInstance other(path);
    // With a wait of zero the claim gives up at once: the lock is taken and no socket answers yet.
    // After listen() the same object can claim again and hands over.
    EXPECT_EQ(other.claim({}, {}, std::chrono::milliseconds(0)), SingleInstance::Claim::Busy);
    ASSERT_TRUE(starting.listen());
    EXPECT_EQ(other.claim({}, {}, std::chrono::milliseconds(0)), SingleInstance::Claim::Forwarded);
}

TEST(SingleInstance, APathTooLongForASocketRunsAlone) {
    // The path has 205 characters, and a Unix socket address on Linux holds 108 bytes.
    SingleInstance instance(QStringLiteral("/tmp/") + QString(200, QLatin1Char('x')));
    EXPECT_EQ(instance.claim({}), SingleInstance::Claim::Alone);
    EXPECT_FALSE(instance.listen());
}

} // namespace
} // namespace zadi::host
