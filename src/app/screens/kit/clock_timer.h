#pragma once
// A QML timer on the program's clock, so that screen timers (polls, redraws, meters) follow the
// manual clock in tests: `ClockTimer { interval: 1000; repeat: true; running: true }`.

// moc does not need the clock and cannot parse the C++20 headers behind it.
#ifndef Q_MOC_RUN
#include "platform/clock.h"
#endif

#include <QObject>
#include <QtQml/qqmlparserstatus.h>
#include <QtQml/qqmlregistration.h>

namespace zadi::app {

class ClockTimer : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(int interval READ interval WRITE setInterval NOTIFY intervalChanged)
    Q_PROPERTY(bool repeat READ repeat WRITE setRepeat NOTIFY repeatChanged)
    Q_PROPERTY(bool running READ running WRITE setRunning NOTIFY runningChanged)

public:
    explicit ClockTimer(QObject* parent = nullptr);

    int interval() const { return interval_; }
    void setInterval(int interval);
    bool repeat() const { return repeat_; }
    void setRepeat(bool repeat);
    bool running() const { return running_; }
    void setRunning(bool running);

    // Starts (or starts again) a full interval from now.
    Q_INVOKABLE void restart();
    Q_INVOKABLE void start() { setRunning(true); }
    Q_INVOKABLE void stop() { setRunning(false); }

    void classBegin() override {}
    void componentComplete() override;

signals:
    void triggered();
    void intervalChanged();
    void repeatChanged();
    void runningChanged();

private:
    void arm();
    void fire();

    int interval_ = 1000;
    bool repeat_ = false;
    bool running_ = false;
    bool complete_ = false;
    platform::TimerHandle timer_;
};

} // namespace zadi::app
