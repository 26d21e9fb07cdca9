#pragma once
// The desktop notification of a missed call (org.freedesktop.Notifications on the session bus),
// with the action "Ligar de volta" when the caller's number is known. Each missed call gets its
// own notification; the server keeps them as it likes. Without a notification server nothing
// is shown and one debug log line says why.

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <deque>
#include <optional>
#include <utility>

// moc does not need the coroutine types and cannot parse the C++20 headers behind them.
#ifndef Q_MOC_RUN
#include <QCoro/QCoroTask>
#endif

namespace zadi::app {

class MissedCallNotice : public QObject {
    Q_OBJECT

public:
    // `service` is the notification server's bus name; only its own signals are believed.
    explicit MissedCallNotice(QDBusConnection bus = QDBusConnection::sessionBus(),
                              QString service = QStringLiteral("org.freedesktop.Notifications"),
                              QObject* parent = nullptr);

    // Tells of a call from `name` and `number` to the account `authUser` that nobody took.
    void announce(const QString& authUser, const QString& name, const QString& number);
    // How many notifications on screen can still call back; announcing adds one once the
    // server has answered.
    std::size_t callableCount() const { return shown_.size(); }
    // How many announcements the server has answered (shown or refused).
    int answeredCount() const { return answered_; }

signals:
    // "Ligar de volta" was chosen on the notification of a call from `number`.
    void callBackRequested(const QString& number);

private slots:
    void onActionInvoked(uint id, const QString& action);
    void onNotificationClosed(uint id, uint reason);

private:
    QCoro::Task<void> deliver(QString summary, QString body, QString number);

    QDBusConnection bus_;
    QString service_;
    // Notifications on screen and the number each calls back; the oldest are forgotten first.
    std::deque<std::pair<uint, QString>> shown_;
    std::optional<bool> bodyMarkup_;
    int answered_ = 0;
};

} // namespace zadi::app
