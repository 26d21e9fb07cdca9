#pragma once
// A desktop notification server for tests: owns org.freedesktop.Notifications on the session bus
// through a connection of its own, records every request, can hold its Notify replies back, and
// sends the signals a user's clicks would cause.

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <vector>

namespace zadi::test {

class FakeNotificationServer : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct Notice {
        QString appName;
        uint replacesId = 0;
        QString icon;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        int timeout = -1;
        uint id = 0;
    };

    // Takes the server's bus name; throws std::runtime_error when it cannot.
    FakeNotificationServer();
    ~FakeNotificationServer() override;

    // Signals as the server sends them when the user clicks an action or closes a notification.
    void invokeAction(uint id, const QString& action);
    void closedByUser(uint id);
    // Answers the Notify calls held back so far.
    void releaseReplies();

    std::vector<Notice> notices;
    std::vector<uint> closed;
    QStringList capabilities{QStringLiteral("actions"), QStringLiteral("body")};
    bool holdReplies = false;

public slots:
    uint Notify(const QString& appName, uint replacesId, const QString& icon,
                const QString& summary, const QString& body, const QStringList& actions,
                const QVariantMap& hints, int timeout);
    void CloseNotification(uint id);
    QStringList GetCapabilities();

private:
    void emitSignal(const QString& name, const QVariantList& arguments);

    QDBusConnection bus_;
    uint nextId_ = 41;
    std::vector<std::pair<QDBusMessage, uint>> held_;
};

} // namespace zadi::test
