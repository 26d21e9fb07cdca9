#include "platform/debug_log.h"
#include "platform/qt_messages.h"

#include "printing/case_name.h"

#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <thread>

using zadi::platform::DebugLog;
using zadi::platform::MemoryLogSink;

class DebugLogTest : public ::testing::Test {
protected:
    void SetUp() override { DebugLog::setSink(sink); }
    void TearDown() override { DebugLog::setSink(nullptr); }
    std::shared_ptr<MemoryLogSink> sink = std::make_shared<MemoryLogSink>();
};

TEST_F(DebugLogTest, PlainLinesPassUnchanged) {
    DebugLog::write(QStringLiteral("Presence falhou: Sem conexão com o servidor."));
    ASSERT_EQ(sink->lines.size(), 1u);
    EXPECT_EQ(sink->lines[0], QStringLiteral("Presence falhou: Sem conexão com o servidor."));
}

struct SecretCase {
    const char* line;
    const char* secret;
};

class SecretRedaction : public DebugLogTest, public ::testing::WithParamInterface<SecretCase> {};

TEST_P(SecretRedaction, SecretNeverReachesTheSink) {
    DebugLog::write(QString::fromUtf8(GetParam().line));
    ASSERT_EQ(sink->lines.size(), 1u);
    EXPECT_FALSE(sink->lines[0].contains(QString::fromUtf8(GetParam().secret)))
        << sink->lines[0].toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Lines, SecretRedaction,
    ::testing::Values(
        SecretCase{"Authorization: Digest username=\"201\", realm=\"pbx\", "
                   "response=\"6629fae49393a05397450978507c4ef1\"",
                   "6629fae49393a05397450978507c4ef1"},
        SecretCase{
            "proxy-authorization: Digest username=\"201\",nonce=\"abc\",response=\"deadbeefcafe\"",
            "deadbeefcafe"},
        SecretCase{"X-Device-Token: tok-9f8e7d6c", "tok-9f8e7d6c"},
        SecretCase{"{\"authUser\":\"201\",\"password\":\"s3cr3t pass\"}", "s3cr3t pass"},
        SecretCase{"{\"device_token\": \"abc123xyz\"}", "abc123xyz"},
        SecretCase{"pairing reply token=QWERTY12345&status=bound", "QWERTY12345"},
        SecretCase{"senha: hunter22", "hunter22"}),
    zadi::test::NamedBy<&SecretCase::secret>{});

TEST_F(DebugLogTest, RegisteredSecretsAreMaskedWhereverTheyAppear) {
    DebugLog::registerSecret(QStringLiteral("correct-horse-battery"));
    DebugLog::write(QStringLiteral("registro falhou para 201 com correct-horse-battery no corpo"));
    ASSERT_EQ(sink->lines.size(), 1u);
    EXPECT_EQ(sink->lines[0], QStringLiteral("registro falhou para 201 com *** no corpo"));
}

TEST_F(DebugLogTest, ControlCharactersAreShownNotActedOn) {
    DebugLog::write(QStringLiteral("SIP: 403 \x1b[2J\x07ok\r\nforged line\x7f") + QChar(0x9B) +
                    QChar(0x202E) + QStringLiteral("ação"));
    ASSERT_EQ(sink->lines.size(), 1u);
    EXPECT_EQ(
        sink->lines[0],
        QStringLiteral("SIP: 403 \\x1B[2J\\x07ok\\x0D\\x0Aforged line\\x7F\\x9B\\u{202E}ação"));
}

TEST_F(DebugLogTest, LongLinesAndValuesAreCut) {
    DebugLog::write(QString(10000, QLatin1Char('x')));
    ASSERT_EQ(sink->lines.size(), 1u);
    EXPECT_EQ(sink->lines[0],
              QString(zadi::platform::kMaxLogLine, QLatin1Char('x')) + QStringLiteral("…(+8000)"));

    using zadi::platform::logValue;
    EXPECT_EQ(logValue(QStringView(u"bad\x1b name")), QStringLiteral("bad\\x1B name"));
    EXPECT_EQ(logValue(std::string(1 << 20, 'A')),
              QString(zadi::platform::kMaxLoggedValue, QLatin1Char('A')) +
                  QStringLiteral("…(+1048376 bytes)"));
    // A cut never splits a character: 199 ASCII bytes then "é" (two bytes) keep 199 bytes.
    const QString cut = logValue(std::string(199, 'a') + "é" + std::string(10, 'b'));
    EXPECT_TRUE(cut.startsWith(QString(199, QLatin1Char('a')) + QStringLiteral("…(+12 bytes)")))
        << cut.toStdString();
}

TEST_F(DebugLogTest, ShortPasswordsAreMaskedInCredentialFieldsOnly) {
    DebugLog::registerSecret(QStringLiteral("12"));
    DebugLog::write(QStringLiteral("call 12 ended after 12 s; senha 12; password: 12; pass='12'"));
    DebugLog::write(
        QStringLiteral("{\"password\":\"12\"} sip:201:12@pbx.test wss://201:12@pbx.test/ws"));
    ASSERT_EQ(sink->lines.size(), 2u);
    EXPECT_EQ(sink->lines[0],
              QStringLiteral("call 12 ended after 12 s; senha ***; password: ***; pass=***"));
    EXPECT_EQ(sink->lines[1],
              QStringLiteral("{\"password\":***} sip:201:***@pbx.test wss://201:***@pbx.test/ws"));
}

TEST(StandardLogSink, FileIsRotatedSoTheLogStaysBounded) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("log/zadi.log"));
    zadi::platform::StandardLogSink sink(path, 1000);
    for (int i = 0; i < 100; ++i)
        sink.write(QStringLiteral("line %1 ").arg(i, 3, 10, QLatin1Char('0')) +
                   QString(40, QLatin1Char('.')));
    QFile current(path);
    QFile previous(path + QStringLiteral(".1"));
    ASSERT_TRUE(current.open(QIODevice::ReadOnly));
    ASSERT_TRUE(previous.open(QIODevice::ReadOnly));
    EXPECT_LE(current.size(), 1000);
    EXPECT_LE(previous.size(), 1000);
    EXPECT_TRUE(current.readAll().contains("line 099"));
    EXPECT_TRUE(previous.readAll().endsWith("\n"));
}

Q_LOGGING_CATEGORY(xcbCategory, "qt.qpa.xcb")

// Qt's and QML's warnings become log lines like any other, secrets filtered, from any thread.
TEST_F(DebugLogTest, QtMessagesReachTheLog) {
    const QtMessageHandler before = zadi::platform::routeQtMessagesToLog();
    DebugLog::registerSecret(QStringLiteral("qt-secret-77"));
    qWarning("Cannot open: qrc:/missing/logo.png");
    qCWarning(xcbCategory) << "token qt-secret-77";
    std::thread other([] {
        for (int i = 0; i < 200; ++i)
            qWarning("from another thread");
    });
    for (int i = 0; i < 200; ++i)
        DebugLog::write(QStringLiteral("da linha principal"));
    other.join();
    qInstallMessageHandler(before);

    ASSERT_EQ(sink->lines.size(), 402u);
    EXPECT_EQ(sink->lines[0], QStringLiteral("Qt: Cannot open: qrc:/missing/logo.png"));
    EXPECT_TRUE(sink->lines[1].startsWith(QStringLiteral("Qt: qt.qpa.xcb: token")));
    EXPECT_FALSE(sink->lines[1].contains(QStringLiteral("qt-secret-77")));
    EXPECT_EQ(std::count(sink->lines.begin(), sink->lines.end(),
                         QStringLiteral("Qt: from another thread")),
              200);
}
