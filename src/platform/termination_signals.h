#pragma once
// SIGTERM (a logout, a service manager), SIGINT (Ctrl+C) and SIGHUP (the terminal went away) as
// a Qt signal on the event loop, so the program can end as it does when the user quits: lines
// unregistered first. Only one instance may exist; it restores the default handlers when it goes.

#include <QObject>

class QSocketNotifier;

namespace zadi::platform {

class TerminationSignals : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

signals:
    // One of the signals arrived; `count` is how many have arrived so far.
    void requested(int count);

private:
    void drain();

    QSocketNotifier* notifier_ = nullptr;
    int count_ = 0;
};

} // namespace zadi::platform
