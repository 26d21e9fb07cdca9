#include "platform/debug_log.h"
#include "platform/keychain_credential_store.h"
#include "platform/memory_credential_store.h"
#include "qt_printers.h"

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

const QString kNoSecretService =
    QStringLiteral("cofre de senhas indisponível; senhas ficam só na memória desta sessão");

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
    ASSERT_TRUE(waitFor(other.write(QStringLiteral("acme_0_201"), QStringLiteral("alheia"))));
    EXPECT_EQ(waitFor(ours.read(QStringLiteral("acme_0_201"))), std::nullopt);
    EXPECT_TRUE(waitFor(other.remove(QStringLiteral("acme_0_201"))));
}

// Without a Secret Service the store keeps secrets in memory for the session, says so once in
// the debug log and leaves no copy of the secret anywhere under the home folder. The check runs
// in a child process whose session bus address leads nowhere.
TEST_F(KeychainTest, WithoutSecretServiceSecretsLiveInMemoryOnly) {
    const QString secret = QStringLiteral("senha-só-na-memória-7f3a");
    if (qEnvironmentVariableIsSet("ZADI_CHILD_WITHOUT_SECRET_SERVICE")) {
        KeychainCredentialStore store;
        EXPECT_EQ(waitFor(store.read(QStringLiteral("acme_0_201"))), std::nullopt);
        EXPECT_TRUE(store.inMemoryOnly());
        EXPECT_TRUE(waitFor(store.write(QStringLiteral("acme_0_201"), secret)));
        EXPECT_EQ(waitFor(store.read(QStringLiteral("acme_0_201"))), secret);
        EXPECT_EQ(waitFor(store.read(QStringLiteral("acme_0_201"))), secret) << "read again";
        EXPECT_TRUE(waitFor(store.remove(QStringLiteral("acme_0_201"))));
        EXPECT_EQ(waitFor(store.read(QStringLiteral("acme_0_201"))), std::nullopt);
        EXPECT_TRUE(waitFor(store.write(QStringLiteral("acme_0_202"), secret)));
        EXPECT_EQ(log->lines, std::vector<QString>{kNoSecretService});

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
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ZADI_CHILD_WITHOUT_SECRET_SERVICE"), QStringLiteral("1"));
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
               QStringLiteral("unix:path=") + home.filePath(QStringLiteral("no-bus")));
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral(".config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral(".local/share")));
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    child.start(
        QCoreApplication::applicationFilePath(),
        {QStringLiteral("--gtest_filter=%1.%2")
             .arg(QString::fromUtf8(test->test_suite_name()), QString::fromUtf8(test->name()))});
    ASSERT_TRUE(child.waitForFinished(60'000));
    const QString output = QString::fromUtf8(child.readAll());
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
}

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
