// Registration as the user's handler of telephone links with the real xdg-mime, in the private
// home of the test environment, and the choice of the desktop's settings page.

#include "eventloop/wait.h"
#include "platform/default_apps.h"
#include "shell_test_support.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace zadi::platform {
namespace {

using zadi::test::wait;

TEST(XdgDefaultApps, RegistersAnInstalledEntryForEveryScheme) {
    // Declared first so that it stays alive through both the registration and the lookups.
    const zadi::test::PrivateXdgFolders folders;
    const QString id = QStringLiteral("com.quorvix.ZadiTest.desktop");
    // Only the presence of the entry matters here: /bin/true would do nothing if it were launched,
    // and %u marks where a desktop entry receives its link.
    zadi::test::installDesktopEntry(id, QStringLiteral("/bin/true %u"));
    const QStringList schemes{QStringLiteral("tel"), QStringLiteral("sip"), QStringLiteral("sips"),
                              QStringLiteral("callto")};
    XdgDefaultApps apps;
    // Stops the test on failure, since the lookups below would then say nothing useful.
    ASSERT_TRUE(wait(apps.makeDefaultHandler(id, schemes)));
    // Reads each scheme back, so a true result that missed one of the four would still be caught.
    for (const QString& scheme : schemes) {
        EXPECT_EQ(zadi::test::defaultHandlerOf(scheme), id) << scheme.toStdString();
    }
}

TEST(XdgDefaultApps, AnEntryThatIsNotInstalledIsNotRegistered) {
    const zadi::test::PrivateXdgFolders folders;
    XdgDefaultApps apps;
    // No entry was installed under this id, so the call has to report failure.
    EXPECT_FALSE(wait(apps.makeDefaultHandler(QStringLiteral("com.quorvix.Missing.desktop"),
                                              {QStringLiteral("callto")})));
    // Also checks that the failed call did not record the id. Another handler for callto, or none
    // at all, is acceptable.
    EXPECT_NE(zadi::test::defaultHandlerOf(QStringLiteral("callto")),
              QStringLiteral("com.quorvix.Missing.desktop"));
}

TEST(DefaultAppsSettingsCommand, PicksTheInstalledPageOfTheFirstKnownDesktop) {
    const auto installed = [](QStringList names) {
        return [names](const QString& name) {
            return names.contains(name) ? QStringLiteral("/usr/bin/") + name : QString();
        };
    };
    const QStringList all{QStringLiteral("gnome-control-center"), QStringLiteral("systemsettings5"),
                          QStringLiteral("xfce4-mime-settings")};
    // The desktop name is a colon-separated list. "ubuntu" matches no known desktop, so the choice
    // falls to "GNOME".
    EXPECT_EQ(defaultAppsSettingsCommand(QStringLiteral("ubuntu:GNOME"), installed(all)),
              (SettingsCommand{QStringLiteral("/usr/bin/gnome-control-center"),
                               {QStringLiteral("default-apps")}}));
    EXPECT_EQ(defaultAppsSettingsCommand(QStringLiteral("KDE"), installed(all)),
              (SettingsCommand{QStringLiteral("/usr/bin/systemsettings5"),
                               {QStringLiteral("kcm_filetypes")}}));
    // The lower-case name is recognised too, and this page needs no argument.
    EXPECT_EQ(defaultAppsSettingsCommand(QStringLiteral("xfce"), installed(all)),
              (SettingsCommand{QStringLiteral("/usr/bin/xfce4-mime-settings"), {}}));
    // A known desktop whose page is not installed yields no command. Neither does an unknown or
    // empty desktop name, even with every page installed.
    EXPECT_EQ(defaultAppsSettingsCommand(QStringLiteral("GNOME"), installed({})), std::nullopt);
    EXPECT_EQ(defaultAppsSettingsCommand(QStringLiteral("i3"), installed(all)), std::nullopt);
    EXPECT_EQ(defaultAppsSettingsCommand(QString(), installed(all)), std::nullopt);
}

} // namespace
} // namespace zadi::platform
