/*
 * Runs the desktop's own tools to register a desktop entry as a link handler and to open a
 * settings page. The registration coroutine checks that the entry and xdg-mime exist before it
 * spawns anything, then awaits the process and turns each failure into a log line and false. The
 * settings path maps the desktop names from the environment to a table of candidate programs and
 * starts the first installed one.
 */
#include "platform/default_apps.h"

#include "platform/debug_log.h"

#include <QProcess>
#include <QStandardPaths>

#include <QCoro/QCoroProcess>

#include <memory>

namespace zadi::platform {

namespace {

void logFailure(const QString& description) {
    debugLog(QStringLiteral("app padrão de chamadas falhou: ") + description);
}

struct DesktopPage {
    const char* desktop;
    const char* program;
    QStringList arguments;
};

// Row order matters within one desktop: KDE has two rows, so systemsettings is tried before
// systemsettings5.
const std::vector<DesktopPage>& desktopPages() {
    static const std::vector<DesktopPage> pages{
        {"GNOME", "gnome-control-center", {QStringLiteral("default-apps")}},
        {"KDE", "systemsettings", {QStringLiteral("kcm_filetypes")}},
        {"KDE", "systemsettings5", {QStringLiteral("kcm_filetypes")}},
        {"XFCE", "xfce4-mime-settings", {}},
        {"LXQt", "lxqt-config-file-associations", {}},
    };
    return pages;
}

} // namespace

std::optional<SettingsCommand>
defaultAppsSettingsCommand(const QString& currentDesktop,
                           const std::function<QString(const QString&)>& findExecutable) {
    // With "ubuntu:GNOME", "ubuntu" matches no row and is passed over, then "GNOME" selects
    // gnome-control-center with the argument default-apps.
    for (const QString& name : currentDesktop.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        for (const DesktopPage& page : desktopPages()) {
            if (name.compare(QLatin1String(page.desktop), Qt::CaseInsensitive) != 0) {
                continue;
            }
            const QString program = findExecutable(QLatin1String(page.program));
            // A matching row whose program is not installed does not end the search; later rows
            // and later desktop names still get their turn.
            if (!program.isEmpty()) {
                return SettingsCommand{program, page.arguments};
            }
        }
    }
    return std::nullopt;
}

QCoro::Task<bool> XdgDefaultApps::makeDefaultHandler(QString desktopId, QStringList schemes) {
    if (QStandardPaths::locate(QStandardPaths::ApplicationsLocation, desktopId).isEmpty()) {
        logFailure(desktopId + QStringLiteral(" não está instalado"));
        co_return false;
    }
    const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (xdgMime.isEmpty()) {
        logFailure(QStringLiteral("xdg-mime não encontrado (pacote xdg-utils)"));
        co_return false;
    }
    QStringList arguments{QStringLiteral("default"), desktopId};
    for (const QString& scheme : schemes) {
        arguments.append(QStringLiteral("x-scheme-handler/") + scheme);
    }
    const auto process = std::make_unique<QProcess>();
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->setStandardOutputFile(QProcess::nullDevice());
    // A timeout of -1 waits without limit. The process object lives in the coroutine frame, so it
    // survives both awaits.
    if (!co_await qCoro(*process).start(xdgMime, arguments, QIODevice::ReadOnly,
                                        std::chrono::milliseconds(-1))) {
        logFailure(QStringLiteral("xdg-mime: ") + process->errorString());
        co_return false;
    }
    // The awaited result is not used; the exit status and code below decide, and a crash counts as
    // failure whatever the code.
    co_await qCoro(*process).waitForFinished(std::chrono::milliseconds(-1));
    if (process->exitStatus() != QProcess::NormalExit || process->exitCode() != 0) {
        logFailure(QStringLiteral("xdg-mime terminou com código %1").arg(process->exitCode()));
        co_return false;
    }
    co_return true;
}

bool XdgDefaultApps::openSettings() {
    const std::optional<SettingsCommand> command = defaultAppsSettingsCommand(
        qEnvironmentVariable("XDG_CURRENT_DESKTOP"),
        [](const QString& name) { return QStandardPaths::findExecutable(name); });
    if (!command) {
        return false;
    }
    // Detached, so the settings program can outlive this one; success means it was started, not
    // that the user changed anything.
    if (!QProcess::startDetached(command->program, command->arguments)) {
        logFailure(command->program + QStringLiteral(" não abriu"));
        return false;
    }
    return true;
}

} // namespace zadi::platform
