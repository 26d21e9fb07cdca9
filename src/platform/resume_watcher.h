#pragma once
// Tells when the program is back in use after a pause the network may not have survived: the
// system woke from suspend (logind's PrepareForSleep(false) on the system bus), or the network
// came back or changed its medium (Qt's network information). Window focus does not count.

#include <QObject>

namespace zadi::platform {

class ResumeWatcher final : public QObject {
    Q_OBJECT
public:
    explicit ResumeWatcher(QObject* parent = nullptr);

signals:
    void resumed();

private slots:
    void onPrepareForSleep(bool sleeping);
};

} // namespace zadi::platform
