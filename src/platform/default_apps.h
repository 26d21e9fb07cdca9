#pragma once
// Makes this program the user's handler of telephone links the freedesktop way and opens the
// desktop's own page of default applications. Registration runs `xdg-mime default <desktop
// entry> x-scheme-handler/<scheme>...` with an argument list (never through a shell); it needs
// the program's desktop entry to be installed where the desktop looks for applications.

#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace zadi::platform {

class DefaultApps {
public:
    virtual ~DefaultApps() = default;
    // True when the program is now the user's handler of every one of `schemes`.
    virtual QCoro::Task<bool> makeDefaultHandler(QString desktopId, QStringList schemes) = 0;
    // True when the desktop's page of default applications was started.
    virtual bool openSettings() = 0;
};

class XdgDefaultApps final : public DefaultApps {
public:
    QCoro::Task<bool> makeDefaultHandler(QString desktopId, QStringList schemes) override;
    bool openSettings() override;
};

// The program that shows a desktop's page of default applications.
struct SettingsCommand {
    QString program;
    QStringList arguments;
    bool operator==(const SettingsCommand&) const = default;
};

// The page for the desktops named in `currentDesktop` (XDG_CURRENT_DESKTOP: names separated by
// ":"), first match wins, among the programs `findExecutable` finds (it answers a full path or
// ""). Absent when the desktop has no such page or its program is not installed.
std::optional<SettingsCommand>
defaultAppsSettingsCommand(const QString& currentDesktop,
                           const std::function<QString(const QString&)>& findExecutable);

} // namespace zadi::platform
