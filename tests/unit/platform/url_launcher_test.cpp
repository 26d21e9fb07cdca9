/*
 * Opens addresses through DesktopUrlLauncher and looks at which ones get through to the desktop.
 * The fixture registers one handler object with QDesktopServices for four schemes, including those
 * the launcher must refuse, so a wrongly opened address shows up in the handler's list instead of
 * starting a program. Refusals are checked by the return value, the empty list and the log.
 */
#include "platform/debug_log.h"
#include "platform/url_launcher.h"
#include "printing/qt_printers.h"

#include <QDesktopServices>
#include <QObject>

#include <gtest/gtest.h>

using namespace zadi::platform;

namespace {

// Stands in for the desktop's handlers, so no browser or program is started.
class Handler : public QObject {
    Q_OBJECT
public slots:
    // QDesktopServices calls this by its name, "handle", through the meta-object, so it has to
    // stay a slot with this name.
    void handle(const QUrl& url) { received.push_back(url); }

public:
    std::vector<QUrl> received;
};

class DesktopUrlLauncherTest : public ::testing::Test {
protected:
    void SetUp() override {
        DebugLog::setSink(log);
        for (const char* scheme : {"https", "http", "file", "zaditest"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &handler, "handle");
    }
    void TearDown() override {
        // The registrations are global to the process and point at a member of this fixture, so
        // they must go before it is destroyed.
        for (const char* scheme : {"https", "http", "file", "zaditest"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
        DebugLog::setSink(nullptr);
    }
    Handler handler;
    std::shared_ptr<MemoryLogSink> log = std::make_shared<MemoryLogSink>();
};

TEST_F(DesktopUrlLauncherTest, WebAddressesReachTheDesktopHandler) {
    DesktopUrlLauncher launcher;
    const QUrl terms(QStringLiteral("https://central.example:8443/termos?v=1"));
    EXPECT_TRUE(launcher.open(terms));
    // QUrl lowercases the scheme when parsing, so "HTTP" is opened like "http".
    EXPECT_TRUE(launcher.open(QUrl(QStringLiteral("HTTP://central.example/privacidade"))));
    ASSERT_EQ(handler.received.size(), 2u);
    EXPECT_EQ(handler.received[0], terms);
}

TEST_F(DesktopUrlLauncherTest, LocalFilesProgramsAndBrokenAddressesAreRefused) {
    DesktopUrlLauncher launcher;
    for (const char* address :
         {"file:///usr/bin/xterm", "zaditest:run", "central.example/termos", "", "https://[::1"}) {
        EXPECT_FALSE(launcher.open(QUrl(QString::fromUtf8(address)))) << address;
    }
    EXPECT_TRUE(handler.received.empty());
    // One log line for each of the five refused addresses.
    EXPECT_EQ(log->lines.size(), 5u);
}

TEST_F(DesktopUrlLauncherTest, ExtraSchemesCanBeAllowed) {
    DesktopUrlLauncher launcher({QStringLiteral("zaditest")});
    EXPECT_TRUE(launcher.open(QUrl(QStringLiteral("zaditest:defaultapps?app=Quorvix%20Zadi"))));
    // The given list takes the place of the default one: https is refused by this launcher.
    EXPECT_FALSE(launcher.open(QUrl(QStringLiteral("https://central.example/"))));
    ASSERT_EQ(handler.received.size(), 1u);
    EXPECT_EQ(handler.received[0].query(QUrl::FullyEncoded), QStringLiteral("app=Quorvix%20Zadi"));
}

} // namespace

#include "url_launcher_test.moc"
