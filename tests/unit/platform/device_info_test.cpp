#include "platform/device_info.h"
#include "printing/qt_printers.h"

#include <QSysInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace zadi::platform;

namespace {

struct OsReleaseCase {
    const char* name;
    const char* text;
    const char* osName;
    const char* osVersion;
};

void PrintTo(const OsReleaseCase& c, std::ostream* os) {
    *os << c.name;
}

class OsReleaseParsing : public ::testing::TestWithParam<OsReleaseCase> {};

TEST_P(OsReleaseParsing, NameAndVersion) {
    const OsRelease os = parseOsRelease(GetParam().text);
    EXPECT_EQ(os.name, QString::fromUtf8(GetParam().osName));
    EXPECT_EQ(os.version, QString::fromUtf8(GetParam().osVersion));
}

INSTANTIATE_TEST_SUITE_P(
    Files, OsReleaseParsing,
    ::testing::Values(
        OsReleaseCase{"Debian12",
                      "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\n"
                      "VERSION_ID=\"12\"\nVERSION=\"12 (bookworm)\"\nVERSION_CODENAME=bookworm\n"
                      "ID=debian\n",
                      "Debian GNU/Linux", "12 (bookworm)"},
        OsReleaseCase{"RollingReleaseWithoutVersion", "NAME=\"Arch Linux\"\nBUILD_ID=rolling\n",
                      "Arch Linux", ""},
        OsReleaseCase{"UnquotedSingleQuotedAndEscapes",
                      "# comentário\nNAME=Fedora\nVERSION='39 (Workstation \\Edition)'\n", "Fedora",
                      "39 (Workstation \\Edition)"},
        OsReleaseCase{"EscapedQuotesAndCarriageReturns",
                      "NAME=\"Distro \\\"Nova\\\" ção\"\r\nVERSION=\"1.0\"\r\n",
                      "Distro \"Nova\" ção", "1.0"},
        OsReleaseCase{"NoUsefulLines", "=x\nNAME\nVERSION_ID=1\n", "", ""}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(SystemDeviceInfoTest, DescribesTheSystemFromTheFirstReadableOsRelease) {
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("os-release")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("NAME=\"Debian GNU/Linux\"\nVERSION=\"12 (bookworm)\"\n");
    file.close();

    const SystemDeviceInfo info({dir.filePath(QStringLiteral("missing")), file.fileName()});
    EXPECT_EQ(info.operatingSystemName(), QStringLiteral("Debian GNU/Linux"));
    EXPECT_EQ(info.operatingSystemDisplayVersion(), QStringLiteral("12 (bookworm)"));
    EXPECT_EQ(info.computerName(), QSysInfo::machineHostName());
    EXPECT_EQ(info.applicationVersion(), QStringLiteral(ZADI_EXPECTED_APP_VERSION));
    EXPECT_EQ(info.platform(), QStringLiteral("linux"));
}

TEST(SystemDeviceInfoTest, WithoutOsReleaseQtsDescriptionStandsAlone) {
    const SystemDeviceInfo info({QStringLiteral("/nonexistent/os-release")});
    EXPECT_EQ(info.operatingSystemName(), QSysInfo::prettyProductName());
    EXPECT_EQ(info.operatingSystemDisplayVersion(), QString());
}

} // namespace
