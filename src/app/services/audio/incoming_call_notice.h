#pragma once
// The desktop notification of an incoming call (org.freedesktop.Notifications on the session
// bus) with the actions "Atender" and "Recusar", which work while the window is hidden behind
// others. Without a notification server the call goes on as before; one debug log line says why.

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <optional>

// moc does not need the coroutine types and cannot parse the C++20 headers behind them.
#ifndef Q_MOC_RUN
#include <QCoro/QCoroTask>
#endif

namespace zadi::app {

inline const QString notificationService = QStringLiteral("org.freedesktop.Notifications");

// How a notification names a caller: "Name (number)", the number or the name alone, or
// "Número desconhecido".
QString noticeCaller(const QString& name, const QString& number);

class IncomingCallNotice : public QObject {
    Q_OBJECT

public:
    // `service` is the notification server's bus name; only its own signals are believed.
    explicit IncomingCallNotice(QDBusConnection bus = QDBusConnection::sessionBus(),
                                QString service = notificationService, QObject* parent = nullptr);
    // Withdraws a notification still shown.
    ~IncomingCallNotice() override;

    // Shows (or updates in place) the notification of a call from `name` and `number` to the
    // account `authUser`. Returns at once; the server answers later.
    void announce(const QString& authUser, const QString& name, const QString& number);
    // Takes the notification away (answered, rejected, cancelled). Nothing shown is no error.
    void withdraw();
    // Whether an announcement is wanted and not yet withdrawn.
    bool announced() const { return wanted_; }
    // Whether the server shows the notification (it answered and has not closed it since).
    bool shown() const { return id_ != 0; }

signals:
    void answerRequested();
    void declineRequested();

private slots:
    void onActionInvoked(uint id, const QString& action);
    void onNotificationClosed(uint id, uint reason);

private:
    struct Content {
        QString summary;
        QString body;
    };
    QCoro::Task<void> deliver();
    void close(uint id);

    QDBusConnection bus_;
    QString service_;
    // The server's id of the notification on screen; 0 when none.
    uint id_ = 0;
    bool wanted_ = false;
    // Whether a Notify call is under way; later announcements wait in `pending_`.
    bool sending_ = false;
    std::optional<Content> pending_;
    // Whether the server renders markup in the body (and so needs it escaped).
    std::optional<bool> bodyMarkup_;
};

} // namespace zadi::app
