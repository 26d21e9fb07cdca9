/*
 * Checks the system random source by its output: hex ids of fixed length that do not repeat, and
 * raw bytes in the number asked for.
 */
#include "platform/secure_random.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <set>

using namespace zadi::platform;

TEST(SecureRandomTest, DeviceIdIs32LowerCaseHexDigitsAndNeverRepeats) {
    const QRegularExpression deviceId(QStringLiteral("^[0-9a-f]{32}$"));
    std::set<QString> seen;
    for (int i = 0; i < 200; ++i) {
        // Each byte becomes two digits, so 16 bytes give 32.
        const QString id = systemSecureRandom().hex(16);
        EXPECT_TRUE(deviceId.match(id).hasMatch()) << id.toStdString();
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 200u);
}

TEST(SecureRandomTest, BytesComeInTheAskedNumberAndSpreadOverAllValues) {
    SystemSecureRandom random;
    EXPECT_TRUE(random.bytes(0).isEmpty());
    const QByteArray sample = random.bytes(65536);
    ASSERT_EQ(sample.size(), 65536);
    std::set<char> values(sample.begin(), sample.end());
    // Uniform bytes would hit each value about 256 times, so a missing one is hardly chance.
    EXPECT_EQ(values.size(), 256u);
    EXPECT_THROW(random.bytes(-1), RandomError);
}
