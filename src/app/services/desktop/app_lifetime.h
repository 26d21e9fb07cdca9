#pragma once
// How the program lives on the desktop, as QML reads it through the singleton `AppLifetime`:
// whether closing the window keeps it running (behind its status icon), whether it starts at
// login, and the one way it ends: every line unregisters, then the event loop stops, once the
// connections have closed or a few seconds have passed.

#include <QObject>
#include <QPointer>

#ifndef Q_MOC_RUN
#include "platform/clock.h"
#endif

#include <functional>
#include <optional>
#include <vector>

namespace zadi::platform {
class Preferences;
} // namespace zadi::platform

namespace zadi::app {

class AppLifetime : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool keepRunning READ keepRunning NOTIFY changed)
    Q_PROPERTY(bool startAtLogin READ startAtLogin NOTIFY changed)
    Q_PROPERTY(bool startHidden READ startHidden CONSTANT)
    Q_PROPERTY(bool quitting READ quitting NOTIFY changed)

public:
    struct Dependencies {
        platform::Preferences* preferences = nullptr;
        platform::Clock* clock = nullptr;
        // Stops every line: each removes its bindings and closes its connection.
        std::function<void()> stopLines;
        // The login entry: whether it exists, and writing or removing it (the reason when that
        // failed).
        std::function<bool()> autostartEnabled;
        std::function<std::optional<QString>(bool on)> setAutostart;
        // What still closes after the lines were stopped (see closingUserAgents).
        std::function<std::vector<QPointer<QObject>>()> closing;
        bool startHidden = false;
    };

    explicit AppLifetime(Dependencies dependencies, QObject* parent = nullptr);

    static AppLifetime* instance();
    static void setInstance(AppLifetime* lifetime);

    bool keepRunning() const;
    bool startAtLogin() const;
    bool startHidden() const { return deps_.startHidden; }
    bool quitting() const { return quitting_; }

    Q_INVOKABLE void setKeepRunning(bool on);
    // "" when done, else the message to show; the switch then shows what is true.
    Q_INVOKABLE QString changeStartAtLogin(bool on);
    // Unregisters every line and ends the program ("Sair", a logout, Ctrl+C). A second call
    // while ending ends at once.
    Q_INVOKABLE void quit();

signals:
    void changed();
    // Everything is closed (or the wait ran out): the event loop may stop.
    void finished();

private:
    void finish();
    void waitFor(QObject* agent);

    Dependencies deps_;
    bool quitting_ = false;
    bool finished_ = false;
    int waiting_ = 0;
    std::vector<QMetaObject::Connection> waits_;
    platform::TimerHandle deadline_;
};

} // namespace zadi::app
