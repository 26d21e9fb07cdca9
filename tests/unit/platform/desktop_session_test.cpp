// What the program leaves in the desktop session and takes from it: the login entry it writes
// and removes, and the termination signals it turns into an orderly end.

#include "platform/autostart_entry.h"
#include "platform/termination_signals.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>

namespace zadi::platform {
namespace {

QString read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

TEST(AutostartEntry, WrittenWithAFixedExecLineAndRemoved) {
    QTemporaryDir dir;
    const QString program = dir.path() + QStringLiteral("/bin/quorvix-zadi");
    ASSERT_TRUE(QDir().mkpath(dir.path() + QStringLiteral("/bin")));
    QFile(program).open(QIODevice::WriteOnly);
    AutostartEntry entry(program, dir.path() + QStringLiteral("/config"));
    EXPECT_EQ(entry.path(), dir.path() + "/config/autostart/com.quorvix.Zadi.desktop");
    EXPECT_FALSE(entry.enabled());

    ASSERT_FALSE(entry.setEnabled(true));
    const QString text = read(entry.path());
    EXPECT_TRUE(text.startsWith("[Desktop Entry]\n"));
    EXPECT_TRUE(text.contains("\nExec=" + QFileInfo(program).canonicalFilePath() + " --hidden\n"))
        << text.toStdString();
    EXPECT_TRUE(entry.enabled());
    // A user who hid the entry in the session's settings has it off.
    QFile hidden(entry.path());
    ASSERT_TRUE(hidden.open(QIODevice::Append));
    hidden.write("Hidden=true\n");
    hidden.close();
    EXPECT_FALSE(entry.enabled());

    ASSERT_FALSE(entry.setEnabled(false));
    EXPECT_FALSE(QFile::exists(entry.path()));
    EXPECT_FALSE(entry.setEnabled(false)) << "removing what is not there is no failure";
}

TEST(AutostartEntry, APathTheSessionCouldMisreadIsRefused) {
    QTemporaryDir dir;
    for (const QString& name :
         {QStringLiteral("a b"), QStringLiteral("x;rm -rf ~"), QStringLiteral("50%u"),
          QStringLiteral("line\nExec=evil"), QStringLiteral("açaí")}) {
        const QString program = dir.path() + u'/' + name;
        QFile(program).open(QIODevice::WriteOnly);
        EXPECT_FALSE(AutostartEntry::execFor(program)) << name.toStdString();
        AutostartEntry entry(program, dir.path() + QStringLiteral("/config"));
        const auto problem = entry.setEnabled(true);
        EXPECT_TRUE(problem) << name.toStdString();
        EXPECT_FALSE(QFile::exists(entry.path()));
    }
    EXPECT_FALSE(AutostartEntry::execFor(QStringLiteral("relative/path")));
}

TEST(TerminationSignals, EachSignalArrivesOnTheEventLoopAndDoesNotKill) {
    TerminationSignals termination;
    QSignalSpy requested(&termination, &TerminationSignals::requested);
    ASSERT_EQ(::raise(SIGTERM), 0);
    ASSERT_TRUE(requested.wait(5000));
    EXPECT_EQ(requested.at(0).at(0).toInt(), 1);
    ASSERT_EQ(::raise(SIGINT), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return requested.count() == 2; }, 5000));
    EXPECT_EQ(requested.at(1).at(0).toInt(), 2);
}

} // namespace
} // namespace zadi::platform
