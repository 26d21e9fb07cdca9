#pragma once
// Runs the central server simulator (tools/central-sim) as a child process on a free loopback
// address, port 8090, and talks to its control channel (JSON lines on stdin/stdout).

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QSslCertificate>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <chrono>
#include <functional>

namespace zadi::test {

class CentralSim {
public:
    // `host`: the address to listen on ("auto": a free 127.x.y.z); `names`: DNS names the
    // server certificate is valid for besides the address.
    explicit CentralSim(const QString& host = QStringLiteral("auto"),
                        const QStringList& names = {});
    ~CentralSim();

    // The address it listens on ("127.x.y.z"): the host to give the client.
    const QString& host() const { return host_; }
    // Its test certificate authority, to trust in the client.
    const QList<QSslCertificate>& caCertificates() const { return ca_; }

    // Sends one control command and returns the simulator's answer.
    QJsonObject command(const QJsonObject& cmd);
    // Every request received so far for `path` (all paths when empty), oldest first.
    QList<QJsonObject> requests(const QString& path = {});
    // Replies to the next request for `path` as `reply` says (status, body, json, hang, ...).
    void script(const QString& path, QJsonObject reply);

    // Runs the event loop until `count` requests for `path` have arrived.
    bool waitForRequests(const QString& path, int count);

    // The value of a recorded request's header (case-insensitive), or a null string.
    static QString header(const QJsonObject& request, const QString& name);

private:
    QTemporaryDir dir_;
    QProcess process_;
    QString host_;
    QList<QSslCertificate> ca_;
};

} // namespace zadi::test
