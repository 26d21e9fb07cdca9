#pragma once
// Ties the program to the desktop: telephone links (tel:, sip:, sips:, callto:) that reach it on
// its command line or later through the "softphone/shell" channel go to the link handler; the
// entry "App padrão de chamadas" makes the program the user's handler of those links; and once,
// after the first frame, listening sockets are opened and closed so that a system firewall
// learns of the program before the first call needs inbound media.

#include "host/method_channel.h"

#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

namespace zadi::host {
class ShellChannelHost;
}
namespace zadi::platform {
class DefaultApps;
}

namespace zadi::app {

class DesktopShell {
public:
    using LinkHandler = std::function<void(QString)>;

    // Process-wide settings; main() and tests set them before init().
    struct Settings {
        // Where init() installs the program's handler of "softphone/shell"; null: none.
        host::ShellChannelHost* channelHost = nullptr;
        // Runs a callback once, after the window's next drawn frame; null: on the event loop.
        std::function<void(std::function<void()>)> afterNextFrame;
        // Registration as the user's handler of links; null: the freedesktop one.
        platform::DefaultApps* defaultApps = nullptr;
        // The program's desktop entry.
        QString desktopId = QStringLiteral("com.quorvix.Zadi.desktop");
    };
    static void configure(Settings settings);

    // Installs the channel handler, hands every link among `arguments` (in order, unchanged) to
    // `handler`, and schedules the firewall priming after the next frame.
    static void init(const QStringList& arguments, LinkHandler handler);
    // The dialable number in a link: digits, "+", "*" and "#" of its user part; possibly "".
    static QString numberFromUrl(const QString& link);
    // Registers the program as the user's handler of the four link schemes, then opens the
    // desktop's page of default applications where there is one. True when registered.
    static QCoro::Task<bool> openDefaultAppsSettings();
    // The program's side of "softphone/shell": "openUrl" with a text passes it to `handler`;
    // every call answers null.
    static std::shared_ptr<host::MethodChannel> channelHandler(LinkHandler handler);

    // The link schemes the program handles.
    static const QStringList& linkSchemes();

private:
    // Opens and closes a TCP listening socket and a UDP socket on 0.0.0.0; ignores failures.
    static QCoro::Task<void> _primeFirewall();
};

} // namespace zadi::app
