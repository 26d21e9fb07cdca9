#pragma once
// The XDG autostart entry that starts the program hidden when the user logs in:
// $XDG_CONFIG_HOME/autostart/com.quorvix.Zadi.desktop (~/.config when unset). Its Exec line is
// the program's own path and a fixed option, nothing else: no value a user, a link or a server
// gave ever reaches it.

#include <QString>

#include <optional>

namespace zadi::platform {

class AutostartEntry {
public:
    // `program` is the absolute path of the executable to start; `configHome` the XDG config
    // folder ("" for the environment's).
    explicit AutostartEntry(QString program, QString configHome = {});

    QString path() const;
    // Whether an entry of ours exists (one the user turned off with Hidden=true counts as none).
    bool enabled() const;
    // Writes the entry (replacing it whole) or removes it; the reason when that failed.
    std::optional<QString> setEnabled(bool on);

    // The Exec value for `program`: the plain name when it is the installed program found on
    // PATH, else the path itself; none for a path the desktop entry format could misread.
    static std::optional<QString> execFor(const QString& program);

private:
    QString program_;
    QString configHome_;
};

} // namespace zadi::platform
