// Links from the command line and the shell channel, the default-apps entry and the firewall
// priming schedule.

#include "app/services/desktop/desktop_shell.h"
#include "eventloop/wait.h"
#include "host/shell_channel_host.h"
#include "platform/default_apps.h"

#include <gtest/gtest.h>

namespace zadi::app {
namespace {

using zadi::test::wait;

class DesktopShellTest : public ::testing::Test {
protected:
    // Frame callbacks are collected instead of run, so a test decides when the next frame happens
    // by calling one itself.
    void SetUp() override {
        DesktopShell::Settings settings;
        settings.channelHost = &host;
        settings.afterNextFrame = [this](std::function<void()> callback) {
            frameCallbacks.push_back(std::move(callback));
        };
        DesktopShell::configure(settings);
    }
    // Runs before the fixture's members are destroyed, so the shell's settings no longer point to
    // host or capture this by then.
    void TearDown() override { DesktopShell::configure({}); }

    DesktopShell::LinkHandler recorder() {
        return [this](QString link) { links.append(link); };
    }

    host::ShellChannelHost host;
    std::vector<std::function<void()>> frameCallbacks;
    QStringList links;
};

// A link is recognised by its scheme at the start of the argument, in either case. That leaves out
// "tel:" inside a path, the longer "telx:" and the foreign "mailto:". Five of the ten arguments
// remain, with percent signs, newline and shell characters untouched.
TEST_F(DesktopShellTest, InitPassesEveryLinkArgumentUnchangedInOrder) {
    DesktopShell::init({QStringLiteral("SIP:200@host"), QStringLiteral("--profile"),
                        QStringLiteral("/home/ana/tel:notes.txt"), QStringLiteral("tel:+1%202-3"),
                        QStringLiteral("-platform"), QStringLiteral("telx:4"),
                        QStringLiteral("mailto:a@b"), QStringLiteral("CallTo://55"),
                        QStringLiteral("sips:300"), QStringLiteral("tel:1\n$(id);`x`")},
                       recorder());
    EXPECT_EQ(links, (QStringList{QStringLiteral("SIP:200@host"), QStringLiteral("tel:+1%202-3"),
                                  QStringLiteral("CallTo://55"), QStringLiteral("sips:300"),
                                  QStringLiteral("tel:1\n$(id);`x`")}));
}

// init must ask for one frame and do no more. Running the callback must not ask for another, so
// the count stays at 1.
TEST_F(DesktopShellTest, FirewallPrimingWaitsForTheFirstFrameAndRunsOnce) {
    DesktopShell::init({}, recorder());
    ASSERT_EQ(frameCallbacks.size(), 1u);
    frameCallbacks.front()();
    EXPECT_EQ(frameCallbacks.size(), 1u);
}

// Of the six calls just the first reaches the recorder. A number, a null and a list are not text,
// even when the list holds a link, and method names are matched with their case, so "OpenUrl" is
// as unknown as "dial". An invalid QVariant is the null answer.
TEST_F(DesktopShellTest, ChannelOpenUrlPassesOnlyTextAndAlwaysAnswersNull) {
    const auto handler = DesktopShell::channelHandler(recorder());
    const QString link = QStringLiteral("tel:+55%2011 4000;x=$(reboot)\n");
    struct Call {
        QString method;
        QVariant argument;
    };
    const std::vector<Call> calls{
        {QStringLiteral("openUrl"), link},       {QStringLiteral("openUrl"), 123},
        {QStringLiteral("openUrl"), QVariant()}, {QStringLiteral("openUrl"), QStringList{link}},
        {QStringLiteral("OpenUrl"), link},       {QStringLiteral("dial"), link},
    };
    for (const Call& call : calls) {
        EXPECT_FALSE(wait(handler->invoke(call.method, call.argument)).isValid())
            << call.method.toStdString();
    }
    EXPECT_EQ(links, QStringList{link});
}

// Two links arrive before there is a handler and must be kept. init delivers its own argument
// first, so tel:0 comes ahead of the older tel:1 and sip:2@h.
TEST_F(DesktopShellTest, LinksFromTheHostWaitForTheHandlerThenArriveInOrder) {
    host.openUrl(QStringLiteral("tel:1"));
    host.openUrl(QStringLiteral("sip:2@h"));
    DesktopShell::init({QStringLiteral("tel:0")}, recorder());
    host.openUrl(QStringLiteral("callto:3"));
    // Lets deliveries that were posted to the event loop arrive before the check.
    QCoreApplication::processEvents();
    EXPECT_EQ(links, (QStringList{QStringLiteral("tel:0"), QStringLiteral("tel:1"),
                                  QStringLiteral("sip:2@h"), QStringLiteral("callto:3")}));
}

// Logs both calls into one list, so a test can check their order as well as their arguments.
// Setting registers to false makes the registration fail.
class RecordingDefaultApps final : public platform::DefaultApps {
public:
    QCoro::Task<bool> makeDefaultHandler(QString desktopId, QStringList schemes) override {
        steps.append(QStringLiteral("register ") + desktopId + QLatin1Char(' ') +
                     schemes.join(QLatin1Char(',')));
        co_return registers;
    }
    bool openSettings() override {
        steps.append(QStringLiteral("open"));
        return true;
    }
    bool registers = true;
    QStringList steps;
};

TEST_F(DesktopShellTest, DefaultAppsEntryRegistersTheFourSchemesThenOpensTheSettings) {
    RecordingDefaultApps apps;
    DesktopShell::Settings settings;
    settings.defaultApps = &apps;
    DesktopShell::configure(settings);
    EXPECT_TRUE(wait(DesktopShell::openDefaultAppsSettings()));
    EXPECT_EQ(apps.steps, (QStringList{QStringLiteral("register com.quorvix.Zadi.desktop "
                                                      "tel,sip,sips,callto"),
                                       QStringLiteral("open")}));

    // When registration fails the settings must not be opened: the one step left is the register
    // call, and the result is false.
    apps.steps.clear();
    apps.registers = false;
    EXPECT_FALSE(wait(DesktopShell::openDefaultAppsSettings()));
    EXPECT_EQ(apps.steps.size(), 1);
}

} // namespace
} // namespace zadi::app
