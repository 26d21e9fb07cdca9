// Two launches of the program (the shell probe) with one profile: the second hands its links to
// the first and ends; profiles run side by side; a crash leaves nothing that blocks the next
// start; xdg-open reaches the running program once it is the registered handler.

#include "app/app_profile.h"
#include "app/services/desktop/desktop_shell.h"
#include "eventloop/wait.h"
#include "host/single_instance.h"
#include "shell_test_support.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zadi::app {
namespace {

using zadi::test::Probe;
using zadi::test::runProbe;

// The line the probe prints for a link it received. Base64 over UTF-8 keeps a link with newlines
// or accented letters on a single line: "tel:1" becomes "link dGVsOjE=".
QString linkLine(const QString& link) {
    return QStringLiteral("link ") + QString::fromLatin1(link.toUtf8().toBase64());
}

// Every test gets its own temporary root, so equal profile names in different tests never meet.
class LaunchTest : public ::testing::Test {
protected:
    // Within one test the same name gives the same folder, and so the same running program;
    // another name gives a separate one.
    QStringList profile(const QString& name) const {
        return {QStringLiteral("--profile"), root.filePath(name)};
    }
    QTemporaryDir root;
};

TEST_F(LaunchTest, ASecondLaunchHandsItsLinksToTheRunningOneAndEnds) {
    Probe first(profile(QStringLiteral("a")) + QStringList{QStringLiteral("tel:100")});
    EXPECT_EQ(first.nextLine(), linkLine(QStringLiteral("tel:100")));
    // Waiting for "ready" before the next launch matters: a second probe started earlier could
    // find nobody to hand its links to. The probe's own link is printed before this line.
    ASSERT_EQ(first.nextLine(), QStringLiteral("ready"));

    const QStringList links{QStringLiteral("tel:+55%2011%204000-1234"),
                            QStringLiteral("SIP:200@pbx;transport=ws?x=$(reboot)"),
                            QStringLiteral("callto:1`id`\n2|3&&4>5 'q' \"d\""),
                            QStringLiteral("sips:joão@h")};
    // The path and --fullscreen are no links and must produce no line in the first probe. Exit
    // status 0 shows that the second launch ended by itself after the handover.
    EXPECT_EQ(runProbe(profile(QStringLiteral("a")) +
                       QStringList{QStringLiteral("/home/ana/notes.txt"),
                                   QStringLiteral("--fullscreen")} +
                       links),
              0);
    for (const QString& link : links) {
        EXPECT_EQ(first.nextLine(), linkLine(link));
    }
    EXPECT_EQ(first.nextLine(), QStringLiteral("activated"));

    // Without any link the running program is still activated, and nothing else is printed.
    EXPECT_EQ(runProbe(profile(QStringLiteral("a"))), 0);
    EXPECT_EQ(first.nextLine(), QStringLiteral("activated"));
}

// A later launch with --provision hands the file's text to the running program (which adds the
// accounts) instead of dropping it; a file that holds no account is refused in the launch that
// reads it, with the reason and a failing exit status, and reaches nobody.
TEST_F(LaunchTest, ASecondLaunchHandsItsProvisioningFileToTheRunningOne) {
    Probe first(profile(QStringLiteral("a")));
    ASSERT_EQ(first.nextLine(), QStringLiteral("ready"));
    const QString text =
        QStringLiteral(R"({"user": "202", "password": "s", "domain": "pbx.test"})");
    QFile good(root.filePath(QStringLiteral("202.json")));
    ASSERT_TRUE(good.open(QIODevice::WriteOnly));
    good.write(text.toUtf8());
    good.close();
    EXPECT_EQ(runProbe(profile(QStringLiteral("a")) + QStringList{QStringLiteral("--provision"),
                                                                  good.fileName(),
                                                                  QStringLiteral("tel:202")}),
              0);
    // The text of the file travels, not its path, and it arrives before the link given in the same
    // launch.
    EXPECT_EQ(first.nextLine(),
              QStringLiteral("provision ") + QString::fromLatin1(text.toUtf8().toBase64()));
    EXPECT_EQ(first.nextLine(), linkLine(QStringLiteral("tel:202")));
    EXPECT_EQ(first.nextLine(), QStringLiteral("activated"));

    QFile bad(root.filePath(QStringLiteral("bad.json")));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write(R"({"nome": "sem conta"})");
    bad.close();
    // Started directly because the output is needed as well as the exit status. Merged channels
    // let the message be found whichever stream it is written to.
    QProcess second;
    second.setProcessChannelMode(QProcess::MergedChannels);
    second.start(QStringLiteral(ZADI_SHELL_PROBE),
                 profile(QStringLiteral("a")) +
                     QStringList{QStringLiteral("--provision"), bad.fileName()});
    ASSERT_TRUE(second.waitForFinished(30'000));
    EXPECT_EQ(second.exitCode(), 1);
    EXPECT_TRUE(second.readAll().contains("Nenhuma conta válida encontrada no QR."));
    // A line that must not appear cannot be waited for, so a further link is sent. If the refused
    // file, or an activation from that launch, had reached the first probe, its line would be read
    // here instead of tel:1.
    EXPECT_EQ(runProbe(profile(QStringLiteral("a")) + QStringList{QStringLiteral("tel:1")}), 0);
    EXPECT_EQ(first.nextLine(), linkLine(QStringLiteral("tel:1")))
        << "the refused file reached the running program";
}

TEST_F(LaunchTest, ProfilesRunSideBySideAndTheEnvironmentNamesOne) {
    Probe first(profile(QStringLiteral("a")));
    ASSERT_EQ(first.nextLine(), QStringLiteral("ready"));
    // Reaching "ready" shows that this launch became a running program of its own instead of
    // handing over to the first.
    Probe second(profile(QStringLiteral("b")));
    ASSERT_EQ(second.nextLine(), QStringLiteral("ready"));

    // No --profile is given here, so ZADI_PROFILE alone must lead the link to the second probe.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ZADI_PROFILE"), root.filePath(QStringLiteral("b")));
    EXPECT_EQ(runProbe({QStringLiteral("tel:2")}, environment), 0);
    EXPECT_EQ(second.nextLine(), linkLine(QStringLiteral("tel:2")));
    EXPECT_EQ(second.nextLine(), QStringLiteral("activated"));
    EXPECT_EQ(first.finish(), 0);
    EXPECT_EQ(second.finish(), 0);
}

TEST_F(LaunchTest, TheSocketLeftByACrashedRunIsReplaced) {
    // Computed from the profile folder in the same way as the program does it, so the test can
    // look for the file the killed probe leaves behind.
    const QString socket = host::SingleInstance::socketPathFor(
        AppProfile::inFolder(root.filePath(QStringLiteral("a"))).key());
    {
        Probe crashed(profile(QStringLiteral("a")));
        ASSERT_EQ(crashed.nextLine(), QStringLiteral("ready"));
        // On Unix kill() sends SIGKILL, which gives the probe no chance to remove its socket.
        crashed.process().kill();
        crashed.process().waitForFinished();
    }
    // Without the leftover file the rest would pass without testing the replacement.
    ASSERT_TRUE(QFileInfo::exists(socket));

    Probe next(profile(QStringLiteral("a")));
    ASSERT_EQ(next.nextLine(), QStringLiteral("ready"));
    // "ready" alone is not enough: the link shows that the new socket really accepts a handover.
    EXPECT_EQ(runProbe(profile(QStringLiteral("a")) + QStringList{QStringLiteral("tel:3")}), 0);
    EXPECT_EQ(next.nextLine(), linkLine(QStringLiteral("tel:3")));
}

TEST_F(LaunchTest, ALinkTooLongForTheChannelIsLeftOutAndTheRestGoes) {
    Probe first(profile(QStringLiteral("a")));
    ASSERT_EQ(first.nextLine(), QStringLiteral("ready"));
    // 100,004 characters in all. The launch must still exit with 0, and tel:4 must be the next
    // line, with no shortened piece of the long link before it.
    const QString huge = QStringLiteral("tel:") + QString(100'000, QLatin1Char('1'));
    EXPECT_EQ(runProbe(profile(QStringLiteral("a")) + QStringList{huge, QStringLiteral("tel:4")}),
              0);
    EXPECT_EQ(first.nextLine(), linkLine(QStringLiteral("tel:4")));
    EXPECT_EQ(first.nextLine(), QStringLiteral("activated"));
}

// Exit status 2 stands for a bad command line, unlike the 1 of a refused provisioning file. An
// existing regular file cannot serve as the profile folder and counts as one too.
TEST_F(LaunchTest, BadCommandLinesEndWithoutStarting) {
    EXPECT_EQ(runProbe({QStringLiteral("--profile")}), 2);
    QFile file(root.filePath(QStringLiteral("file")));
    file.open(QIODevice::WriteOnly);
    EXPECT_EQ(runProbe({QStringLiteral("--profile"), file.fileName()}), 2);
    EXPECT_EQ(runProbe({QStringLiteral("--version")}), 0);
}

TEST_F(LaunchTest, XdgOpenReachesTheRunningProgramOnceItIsTheRegisteredHandler) {
    const zadi::test::PrivateXdgFolders folders;
    // arg() fills in %1 and %2 and leaves %u, the desktop entry field code that the opener
    // replaces with the link. The entry names profile x, the same as the running probe below; with
    // another profile the link would go to a new program.
    zadi::test::installDesktopEntry(
        QStringLiteral("com.quorvix.Zadi.desktop"),
        QStringLiteral("%1 --profile %2 %u")
            .arg(QStringLiteral(ZADI_SHELL_PROBE), root.filePath(QStringLiteral("x"))));
    // Has to succeed before xdg-open is called, which looks up the registered handler for the
    // scheme.
    ASSERT_TRUE(zadi::test::wait(DesktopShell::openDefaultAppsSettings()));

    Probe running(profile(QStringLiteral("x")));
    ASSERT_EQ(running.nextLine(), QStringLiteral("ready"));
    // Holds percent escapes, "$(...)" and backquotes, so decoding or shell expansion anywhere on
    // the way through xdg-open would change the line compared below.
    const QString link = QStringLiteral("sip:2001%40x@pbx.test;transport=ws?h=$(id)%0A`x`");
    QProcess xdgOpen;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // xdg-open asks for the scheme handler only when a display is named; none is used.
    environment.insert(QStringLiteral("DISPLAY"), QStringLiteral(":987"));
    xdgOpen.setProcessEnvironment(environment);
    // xdg-open starts another probe through the desktop entry, and that one hands the link to the
    // running probe.
    xdgOpen.start(QStringLiteral("xdg-open"), {link});
    ASSERT_TRUE(xdgOpen.waitForFinished(60'000));
    EXPECT_EQ(xdgOpen.exitCode(), 0) << xdgOpen.readAllStandardError().toStdString();
    EXPECT_EQ(running.nextLine(), linkLine(link));
    EXPECT_EQ(running.nextLine(), QStringLiteral("activated"));
}

} // namespace
} // namespace zadi::app
