#include "platform/debug_log.h"

#include <gtest/gtest.h>

using zadi::platform::DebugLog;
using zadi::platform::MemoryLogSink;

class DebugLogTest : public ::testing::Test {
protected:
    void SetUp() override { DebugLog::setSink(sink); }
    void TearDown() override { DebugLog::setSink(nullptr); }
    std::shared_ptr<MemoryLogSink> sink = std::make_shared<MemoryLogSink>();
};

TEST_F(DebugLogTest, PlainLinesPassUnchanged)
{
    DebugLog::write(QStringLiteral("Presence falhou: Sem conexão com o servidor."));
    ASSERT_EQ(sink->lines.size(), 1u);
    EXPECT_EQ(sink->lines[0], QStringLiteral("Presence falhou: Sem conexão com o servidor."));
}

struct SecretCase {
    const char* line;
    const char* secret;
};

class SecretRedaction : public DebugLogTest, public ::testing::WithParamInterface<SecretCase> {};

TEST_P(SecretRedaction, SecretNeverReachesTheSink)
{
    DebugLog::write(QString::fromUtf8(GetParam().line));
    ASSERT_EQ(sink->lines.size(), 1u);
    EXPECT_FALSE(sink->lines[0].contains(QString::fromUtf8(GetParam().secret))) << sink->lines[0].toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Lines, SecretRedaction,
    ::testing::Values(
        SecretCase{"Authorization: Digest username=\"201\", realm=\"pbx\", response=\"6629fae49393a05397450978507c4ef1\"",
                   "6629fae49393a05397450978507c4ef1"},
        SecretCase{"proxy-authorization: Digest username=\"201\",nonce=\"abc\",response=\"deadbeefcafe\"", "deadbeefcafe"},
        SecretCase{"X-Device-Token: tok-9f8e7d6c", "tok-9f8e7d6c"},
        SecretCase{"{\"authUser\":\"201\",\"password\":\"s3cr3t pass\"}", "s3cr3t pass"},
        SecretCase{"{\"device_token\": \"abc123xyz\"}", "abc123xyz"},
        SecretCase{"pairing reply token=QWERTY12345&status=bound", "QWERTY12345"},
        SecretCase{"senha: hunter22", "hunter22"}));

TEST_F(DebugLogTest, RegisteredSecretsAreMaskedWhereverTheyAppear)
{
    DebugLog::registerSecret(QStringLiteral("correct-horse-battery"));
    DebugLog::write(QStringLiteral("registro falhou para 201 com correct-horse-battery no corpo"));
    ASSERT_EQ(sink->lines.size(), 1u);
    EXPECT_EQ(sink->lines[0], QStringLiteral("registro falhou para 201 com *** no corpo"));
}
