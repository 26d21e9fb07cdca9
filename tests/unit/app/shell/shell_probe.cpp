// Stands for the program in tests of its desktop shell: the same start (command line, profile,
// single instance, shell channel) without a window. A first launch prints "ready", then
// "link <base64 of the UTF-8 link>" for every link its shell handler receives, "provision <base64
// of the UTF-8 text>" for every provisioning text a later launch hands over and "activated"
// whenever a later launch asks for the window; it ends when its standard input closes.

#include "app/launch.h"
#include "app/services/desktop/desktop_shell.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cstdio>
#include <unistd.h>

namespace {

void say(const QByteArray& line) {
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    zadi::app::Launch launch;
    if (const std::optional<int> exitCode = launch.begin(argc, argv)) {
        return *exitCode;
    }
    QCoreApplication app(argc, argv);
    launch.setProvisioningHandler(
        [](const QString& text) { say("provision " + text.toUtf8().toBase64()); });
    launch.start([] { say("activated"); }, {});
    zadi::app::DesktopShell::init(
        launch.arguments(), [](const QString& link) { say("link " + link.toUtf8().toBase64()); });
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&input] {
        char byte;
        if (::read(STDIN_FILENO, &byte, 1) <= 0) {
            input.setEnabled(false);
            QCoreApplication::quit();
        }
    });
    say("ready");
    return QCoreApplication::exec();
}
