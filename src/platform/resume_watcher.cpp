/*
 * Turns three outside sources into the one resumed() signal: logind's sleep notice over D-Bus, and
 * Qt's reports on reachability and on the transport medium. The constructor makes the
 * subscriptions; a source that cannot be had is logged and left out while the rest still work. The
 * sources do not consult each other, so one wake-up can emit resumed() more than once.
 */
#include "resume_watcher.h"

#include "debug_log.h"

#include <QDBusConnection>
#include <QNetworkInformation>

namespace zadi::platform {

ResumeWatcher::ResumeWatcher(QObject* parent)
    : QObject(parent) {
    QDBusConnection system = QDBusConnection::systemBus();
    if (!system.isConnected() ||
        !system.connect(QStringLiteral("org.freedesktop.login1"),
                        QStringLiteral("/org/freedesktop/login1"),
                        QStringLiteral("org.freedesktop.login1.Manager"),
                        QStringLiteral("PrepareForSleep"), this, SLOT(onPrepareForSleep(bool))))
        debugLog(QStringLiteral("retorno da suspensão: sem barramento do sistema"));

    if (!QNetworkInformation::loadDefaultBackend()) {
        debugLog(QStringLiteral("mudanças de rede: sem informação de rede"));
        return;
    }
    // The first reports after loading only say what the network already was; a change counts
    // when the network was down before, or when it moves from one known medium to another.
    QNetworkInformation* network = QNetworkInformation::instance();
    using Reachability = QNetworkInformation::Reachability;
    using Medium = QNetworkInformation::TransportMedium;
    connect(network, &QNetworkInformation::reachabilityChanged, this,
            [this, before = network->reachability()](Reachability now) mutable {
                // `before` lives in the lambda and carries the last report from call to call.
                // Disconnected to Online emits; Online to Site does not, as the network was not
                // down.
                const bool wasDown =
                    before == Reachability::Disconnected || before == Reachability::Local;
                before = now;
                if (wasDown && (now == Reachability::Online || now == Reachability::Site))
                    emit resumed();
            });
    connect(network, &QNetworkInformation::transportMediumChanged, this,
            [this, before = network->transportMedium()](Medium now) mutable {
                // WiFi to Ethernet emits, but WiFi to Unknown to Ethernet does not, because
                // Unknown replaces the remembered medium.
                const bool known = before != Medium::Unknown && now != Medium::Unknown;
                before = now;
                if (known)
                    emit resumed();
            });
}

void ResumeWatcher::onPrepareForSleep(bool sleeping) {
    if (!sleeping)
        emit resumed();
}

} // namespace zadi::platform
