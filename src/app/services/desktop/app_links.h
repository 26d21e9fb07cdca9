#pragma once
// The pages outside the program that the settings screen opens (QML singleton `AppLinks`): the
// central server's terms of use and privacy policy, and the system's default-apps settings.

#include <QObject>
#include <QString>

// moc does not need the coroutine types and cannot parse the C++20 headers behind them.
#ifndef Q_MOC_RUN
#include <QCoro/QCoroQmlTask>
#include <QCoro/QCoroTask>
#endif

#include <functional>

namespace zadi::app {

class AppLinks : public QObject {
    Q_OBJECT
    // Both "" when the build has no central server.
    Q_PROPERTY(QString termsUrl READ termsUrl CONSTANT)
    Q_PROPERTY(QString privacyUrl READ privacyUrl CONSTANT)

public:
    // Opens the default-apps settings; true when it opened.
    using Opener = std::function<QCoro::Task<bool>()>;

    explicit AppLinks(QObject* parent = nullptr);

    // Set at start-up; without one, opening the default-apps settings answers false.
    static void setDefaultAppsOpener(Opener opener);

    QString termsUrl() const;
    QString privacyUrl() const;
    // The task's result is true when the settings page opened.
    Q_INVOKABLE QCoro::QmlTask openDefaultApps();
};

} // namespace zadi::app
