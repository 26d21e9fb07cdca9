#pragma once
// The program's start around the toolkit: before the application object exists it answers the
// command line, picks the profile, reads a --provision file and hands it and the links to an
// instance that already runs; once the event loop exists it listens for later launches, whose
// links go to the "softphone/shell" channel, whose provisioning texts go to the provisioning
// handler and whose start brings the window to the front.

#include "app/app_profile.h"
#include "app/command_line.h"
#include "host/shell_channel_host.h"

#include <functional>
#include <memory>
#include <optional>

class QQuickWindow;

namespace zadi::host {
class SingleInstance;
}
namespace zadi::platform {
class WindowManager;
}

namespace zadi::app {

class Launch {
public:
    Launch();
    ~Launch();

    // Before QGuiApplication: the exit code when the process ends here (after --version,
    // --help, a command-line, profile or provisioning file error, or after handing the
    // provisioning text and the links to the running instance of the same profile). Otherwise
    // the debug log goes to the profile's file.
    std::optional<int> begin(int argc, char** argv);

    // With the event loop: listens for later launches; `raise` brings the window forward.
    // Configures the desktop shell to prime the firewall through `afterNextFrame`.
    void start(std::function<void()> raise,
               std::function<void(std::function<void()>)> afterNextFrame);
    // The same for the program's window.
    void start(QQuickWindow* window, platform::WindowManager& windowManager);
    // Where the provisioning texts of later launches go; set before start().
    void setProvisioningHandler(std::function<void(QString)> handler);

    const AppProfile& profile() const { return profile_; }
    // The arguments for DesktopShell::init.
    const QStringList& arguments() const { return commandLine_.arguments; }
    // The text of the --provision file, read and checked by begin(); empty for none.
    const QString& provisioningText() const { return provisioningText_; }
    // The central server named on the command line ("" for none); absent when not named.
    const std::optional<QString>& centralServer() const { return commandLine_.centralServer; }
    host::ShellChannelHost& shellHost() { return shellHost_; }
    // --hidden: the window stays hidden at start where a status icon can show it.
    bool startHidden() const { return commandLine_.startHidden; }

private:
    CommandLine commandLine_;
    QString provisioningText_;
    std::function<void(QString)> provisioningHandler_;
    AppProfile profile_;
    std::unique_ptr<host::SingleInstance> instance_;
    host::ShellChannelHost shellHost_;
};

// Calls `callback` on the event loop once `window` has drawn its next frame; soon, when there is
// no window.
void afterNextFrame(QQuickWindow* window, std::function<void()> callback);

} // namespace zadi::app
