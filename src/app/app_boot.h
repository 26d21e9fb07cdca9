#pragma once
// The root view's boot state: `booting` until the stored accounts have been looked at, then
// whether an account exists and whether a central server is configured.

#include <QObject>

namespace zadi::platform {
class Preferences;
}

namespace zadi::app {

class AppBoot : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool booting READ booting NOTIFY changed)
    Q_PROPERTY(bool hasAccount READ hasAccount NOTIFY changed)
    Q_PROPERTY(bool remoteConfigAvailable READ remoteConfigAvailable CONSTANT)

public:
    explicit AppBoot(platform::Preferences& preferences, QObject* parent = nullptr);

    bool booting() const { return booting_; }
    bool hasAccount() const { return hasAccount_; }
    bool remoteConfigAvailable() const;

    // Runs the boot once: looks at the stored accounts; the flags change exactly once, when it ends.
    void start();

    // Whether the store holds at least one readable account (the list, or the older single one).
    static bool hasStoredAccount(const platform::Preferences& preferences);

signals:
    void changed();

private:
    platform::Preferences& preferences_;
    bool booting_ = true;
    bool hasAccount_ = false;
};

} // namespace zadi::app
