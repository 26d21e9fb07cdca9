#pragma once
// The root view's boot state: `booting` until the stored accounts have been looked at, then
// whether an account exists and whether a central server is configured.

#include <QObject>

namespace zadi::app {

class AppBoot : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool booting READ booting NOTIFY changed)
    Q_PROPERTY(bool hasAccount READ hasAccount NOTIFY changed)
    Q_PROPERTY(bool remoteConfigAvailable READ remoteConfigAvailable CONSTANT)

public:
    using QObject::QObject;

    bool booting() const { return booting_; }
    bool hasAccount() const { return hasAccount_; }
    bool remoteConfigAvailable() const;

    // Runs the boot once; the flags change exactly once, when it ends.
    void start();

signals:
    void changed();

private:
    bool booting_ = true;
    bool hasAccount_ = false;
};

} // namespace zadi::app
