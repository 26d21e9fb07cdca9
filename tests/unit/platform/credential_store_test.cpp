#include "platform/debug_log.h"
#include "platform/keychain_credential_store.h"
#include "platform/memory_credential_store.h"
#include "printing/qt_printers.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

using namespace zadi::platform;
using QCoro::waitFor;

namespace {

class KeychainTest : public ::testing::Test {
protected:
    void SetUp() override { DebugLog::setSink(log); }
    void TearDown() override { DebugLog::setSink(nullptr); }
    std::shared_ptr<MemoryLogSink> log = std::make_shared<MemoryLogSink>();
};

struct SecretCase {
    const char* name;
    const char* key;
    const char* secret;
};

void PrintTo(const SecretCase& c, std::ostream* os) {
    *os << c.name;
}

class KeychainRoundTrip : public KeychainTest, public ::testing::WithParamInterface<SecretCase> {};

// Runs against the session's real Secret Service.
TEST_P(KeychainRoundTrip, WriteReadOverwriteRemove) {
    const QString key = QString::fromUtf8(GetParam().key);
    const QString secret = QString::fromUtf8(GetParam().secret);
    KeychainCredentialStore store;

    EXPECT_EQ(waitFor(store.read(key)), std::nullopt);
    EXPECT_TRUE(waitFor(store.write(key, secret)));
    EXPECT_EQ(waitFor(store.read(key)), secret);
    EXPECT_FALSE(store.inMemoryOnly());

    // A second store (the next start of the program) finds the secret in the system store.
    KeychainCredentialStore nextRun;
    EXPECT_EQ(waitFor(nextRun.read(key)), secret);
    EXPECT_TRUE(waitFor(nextRun.write(key, secret + QStringLiteral("-2"))));
    EXPECT_EQ(waitFor(store.read(key)), secret + QStringLiteral("-2"));

    EXPECT_TRUE(waitFor(store.remove(key)));
    EXPECT_EQ(waitFor(nextRun.read(key)), std::nullopt);
    EXPECT_TRUE(log->lines.empty()) << log->lines.front().toStdString();

    // A secret that went through the store is masked wherever it would reach the debug log.
    debugLog(QStringLiteral("registro com ") + secret);
    EXPECT_FALSE(log->lines.back().contains(secret)) << log->lines.back().toStdString();
    EXPECT_TRUE(waitFor(store.remove(key))) << "removing what is gone still succeeds";
}

INSTANTIATE_TEST_SUITE_P(
    Secrets, KeychainRoundTrip,
    ::testing::Values(SecretCase{"AccountPassword", "acme_0_201", "s3nha-forte"},
                      SecretCase{"UnicodeAndSpaces", "conta ç/☎", " ação ☎ 密码 \"'\\ "},
                      SecretCase{"LongSecret", "device-token-key",
                                 "MDEyMzQ1Njc4OWFiY2RlZjAxMjM0NTY3ODlhYmNkZWY="
                                 "MDEyMzQ1Njc4OWFiY2RlZjAxMjM0NTY3ODlhYmNkZWY="}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST_F(KeychainTest, KeysOfAnotherServiceAreSeparate) {
    KeychainCredentialStore ours;
    KeychainCredentialStore other(QStringLiteral("Outro Programa"));
    // A key no other test writes: the round trips above run beside this one in the same store.
    const QString key = QStringLiteral("acme_0_299");
    ASSERT_TRUE(waitFor(other.write(key, QStringLiteral("alheia"))));
    EXPECT_EQ(waitFor(ours.read(key)), std::nullopt);
    EXPECT_TRUE(waitFor(other.remove(key)));
}

// Keyrings that cannot keep a secret: none on the session bus, one without a login collection
// (a fresh desktop whose keyring was never created), and a locked collection whose unlock
// prompt is dismissed (no prompter can show without a display). In each the store answers at
// once, keeps what it was given for the rest of the run (saying so with false), leaves no copy
// of a secret under the home folder and shows nothing of it to the next run. Each case runs in a
// child process with a session bus of its own.
struct BrokenKeyring {
    const char* name;
    // Prepares the keyring inside the child's own session bus; null: no session bus at all.
    const char* setup;
};

void PrintTo(const BrokenKeyring& c, std::ostream* os) {
    *os << c.name;
}

class KeychainWithoutKeeping : public KeychainTest,
                               public ::testing::WithParamInterface<BrokenKeyring> {};

TEST_P(KeychainWithoutKeeping, SecretsLastForTheRunOnly) {
    const QString secret = QStringLiteral("senha-só-na-memória-7f3a");
    const QString key = QStringLiteral("acme_0_201");
    if (qEnvironmentVariableIsSet("ZADI_CHILD_KEYRING")) {
        KeychainCredentialStore store;
        EXPECT_EQ(waitFor(store.read(key)), std::nullopt);
        EXPECT_FALSE(waitFor(store.write(key, secret)));
        EXPECT_EQ(waitFor(store.read(key)), secret);
        EXPECT_EQ(waitFor(store.read(key)), secret) << "read again";
        EXPECT_FALSE(waitFor(store.write(key, secret + QStringLiteral("-2"))));
        EXPECT_EQ(waitFor(store.read(key)), secret + QStringLiteral("-2"));
        EXPECT_FALSE(waitFor(store.write(QStringLiteral("acme_0_202"), secret)));
        waitFor(store.remove(key));
        EXPECT_EQ(waitFor(store.read(key)), std::nullopt);
        EXPECT_EQ(waitFor(store.read(QStringLiteral("acme_0_202"))), secret);

        KeychainCredentialStore nextRun;
        EXPECT_EQ(waitFor(nextRun.read(QStringLiteral("acme_0_202"))), std::nullopt);
        for (const QString& line : log->lines)
            EXPECT_FALSE(line.contains(secret)) << line.toStdString();

        QDirIterator files(qEnvironmentVariable("HOME"), QDir::Files | QDir::Hidden,
                           QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
            EXPECT_FALSE(file.readAll().contains(secret.toUtf8())) << file.fileName().toStdString();
        }
        return;
    }

    QTemporaryDir home;
    QDir(home.path()).mkpath(QStringLiteral("run"));
    QFile::setPermissions(home.filePath(QStringLiteral("run")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ZADI_CHILD_KEYRING"), QString::fromLatin1(GetParam().name));
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("run")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral(".config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral(".local/share")));
    env.remove(QStringLiteral("DISPLAY"));
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const QStringList self{
        QCoreApplication::applicationFilePath(),
        QStringLiteral("--gtest_filter=%1.%2")
            .arg(QString::fromUtf8(test->test_suite_name()), QString::fromUtf8(test->name()))};
    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    if (GetParam().setup) {
        child.setProgram(QStringLiteral("dbus-run-session"));
        child.setArguments(
            QStringList{QStringLiteral("--"), QStringLiteral("sh"), QStringLiteral("-c"),
                        QString::fromLatin1(GetParam().setup) + QStringLiteral("; exec \"$@\""),
                        QStringLiteral("sh")} +
            self);
    } else {
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                   QStringLiteral("unix:path=") + home.filePath(QStringLiteral("no-bus")));
        child.setProgram(self.first());
        child.setArguments(self.mid(1));
    }
    child.setProcessEnvironment(env);
    child.start();
    ASSERT_TRUE(child.waitForFinished(60'000));
    const QString output = QString::fromUtf8(child.readAll());
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Keyrings, KeychainWithoutKeeping,
    ::testing::Values(BrokenKeyring{"NoSecretService", nullptr},
                      BrokenKeyring{"NoLoginCollection",
                                    "gnome-keyring-daemon --start --components=secrets >/dev/null"},
                      BrokenKeyring{
                          "LockedCollectionPromptDismissed",
                          "printf %s pw | gnome-keyring-daemon --unlock --components=secrets "
                          ">/dev/null && gnome-keyring-daemon --start --components=secrets "
                          ">/dev/null && printf %s antiga | secret-tool store --label=x "
                          "server 'Quorvix Zadi' user acme_0_201 type plaintext && "
                          "gdbus call --session --dest org.freedesktop.secrets --object-path "
                          "/org/freedesktop/secrets --method org.freedesktop.Secret.Service.Lock "
                          "\"['/org/freedesktop/secrets/collection/login']\" >/dev/null"}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(MemoryCredentialStoreTest, RefusedWritesKeepTheOldSecret) {
    MemoryCredentialStore store;
    ASSERT_TRUE(waitFor(store.write(QStringLiteral("k"), QStringLiteral("old"))));
    store.failWrites = true;
    EXPECT_FALSE(waitFor(store.write(QStringLiteral("k"), QStringLiteral("new"))));
    EXPECT_FALSE(waitFor(store.remove(QStringLiteral("k"))));
    EXPECT_EQ(waitFor(store.read(QStringLiteral("k"))), QStringLiteral("old"));
    EXPECT_EQ(waitFor(store.read(QStringLiteral("k"))), QStringLiteral("old")) << "read again";
}

} // namespace
