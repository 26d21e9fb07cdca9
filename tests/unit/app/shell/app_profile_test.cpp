// Profile folders: where their state goes and how two profiles stay apart.

#include "app/app_profile.h"
#include "platform/settings_preferences.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zadi::app {
namespace {

TEST(AppProfile, DefaultProfileUsesThePerUserLocations) {
    const AppProfile profile;
    EXPECT_TRUE(profile.isDefault());
    EXPECT_EQ(profile.settingsFile(), platform::SettingsPreferences::defaultFilePath());
    EXPECT_TRUE(profile.logFile().isEmpty());
    EXPECT_TRUE(profile.key().isEmpty());
    EXPECT_EQ(profile.credentialService(), QStringLiteral("Quorvix Zadi"));
}

TEST(AppProfile, FolderIsCreatedPrivateAndHoldsSettingsAndLog) {
    QTemporaryDir root;
    // Neither "a" nor "phone 1" exists yet, so both levels have to be created, and the name holds
    // a space.
    const QString folder = root.filePath(QStringLiteral("a/phone 1"));
    const AppProfile profile = AppProfile::inFolder(folder);
    // Qt keeps the group's rights in 0x0070 and other users' rights in 0x0007, so a zero result
    // leaves access to the owner alone.
    EXPECT_EQ(QFile::permissions(folder) & 0x0077, QFile::Permissions());
    EXPECT_EQ(profile.settingsFile(), folder + QStringLiteral("/Zadi.ini"));
    EXPECT_EQ(profile.logFile(), folder + QStringLiteral("/log/zadi.log"));
    EXPECT_EQ(profile.key().size(), 16);
    EXPECT_NE(profile.credentialService(), AppProfile().credentialService());
}

TEST(AppProfile, OneFolderReachedByTwoPathsIsOneProfileAndTwoFoldersAreTwo) {
    QTemporaryDir root;
    const QString one = root.filePath(QStringLiteral("one"));
    const AppProfile first = AppProfile::inFolder(one);
    // The first profile has already created the folder, so the link has a real target to resolve
    // to.
    ASSERT_TRUE(QFile::link(one, root.filePath(QStringLiteral("link"))));
    // Both the ".." step and the closing slash have to vanish before the key is made, or this
    // spelling would count as a second profile.
    const AppProfile viaLink = AppProfile::inFolder(root.filePath(QStringLiteral("link/../one/")));
    const AppProfile viaSymlink = AppProfile::inFolder(root.filePath(QStringLiteral("link")));
    const AppProfile other = AppProfile::inFolder(root.filePath(QStringLiteral("two")));
    EXPECT_EQ(first.key(), viaLink.key());
    EXPECT_EQ(first.key(), viaSymlink.key());
    EXPECT_NE(first.key(), other.key());
}

TEST(AppProfile, AFileOrAnUnwritablePlaceIsRefusedWithAMessage) {
    QTemporaryDir root;
    const QString file = root.filePath(QStringLiteral("file"));
    QFile(file).open(QIODevice::WriteOnly);
    // The second path needs a folder inside a plain file, which fails whatever rights the user
    // running the tests has.
    for (const QString& folder : {file, file + QStringLiteral("/sub")}) {
        try {
            AppProfile::inFolder(folder);
            // Reached only when nothing was thrown. It names the folder and lets the loop go on to
            // the other one.
            ADD_FAILURE() << folder.toStdString();
        } catch (const ProfileError& error) {
            // Only the fixed start of the message is compared, so the reason after it may vary.
            EXPECT_TRUE(error.message().startsWith(
                QStringLiteral("Não foi possível usar a pasta de perfil: ")));
        }
    }
}

} // namespace
} // namespace zadi::app
