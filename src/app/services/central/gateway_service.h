#pragma once
// Client of the gateway HTTP API (port 8090) spoken by the central server and by each account's
// own server: builds every request, maps statuses to the messages the screens show and turns
// failures to reach the server into one message.

#include "app/models/json_text_form.h"
#include "app/services/central/http_client.h"
#include "platform/clock.h"
#include "platform/device_info.h"

#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>
#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

namespace zadi::app {

// A failure the user sees: one Portuguese message.
class GatewayError : public std::runtime_error {
public:
    explicit GatewayError(const QString& message)
        : std::runtime_error(message.toStdString())
        , message_(message) {}
    const QString& message() const { return message_; }

private:
    QString message_;
};

// A decoded JSON reply; null when there is none.
using JsonReply = std::shared_ptr<const nlohmann::ordered_json>;

// The device description sent with heartbeats and pairing, in wire order.
struct DeviceMeta {
    QString model;
    QString os;
    QString appVersion;
    QString brand;
    bool operator==(const DeviceMeta&) const = default;
};

// Values of one heartbeat.
struct PresenceBeat {
    QString extension;
    QString host;
    QString deviceId;
    QString deviceToken;
    qint64 rttMs = 0;
    bool inCall = false;
    qint64 callRttMs = 0;
    qint64 jitterMs = 0;
    double lossPct = 0.0;
    QString echoCanceller; // the call's echo canceller; sent only when known
    qint64 appliedSettingsVersion = -1;
    qint64 appliedProvisionVersion = -1;
    std::string audioJson = "{}"; // the audio report, a JSON object
};

class GatewayService {
public:
    // Process-wide settings of the client; main() and tests set them before the first request.
    struct Settings {
        platform::Clock* clock = nullptr; // null: the program's clock
        // Certificate authorities trusted in addition to the system's (test servers).
        QList<QSslCertificate> extraCaCertificates;
        QString fallbackBaseUrl;                          // empty: the build's
        const platform::DeviceInfo* deviceInfo = nullptr; // null: the running system
        // Answers every exchange in place of the network (the screens' stage); empty: network.
        std::function<QCoro::Task<HttpReply>(HttpRequest)> exchange;
    };
    static void configure(Settings settings);
    static const Settings& settings();

    static QCoro::Task<JsonReply> sendPresence(PresenceBeat beat);
    static QCoro::Task<void> registerDevice(QString extension, QString pushToken, QString host);
    static QCoro::Task<void> removeDevice(QString device, QString host);
    static QCoro::Task<QString> trunkStatus(QString extension);
    static QCoro::Task<QString> selfProvision(QString centralHost, QString clientName,
                                              QString displayName, QString signupCode,
                                              QString sipHost, QString sipPassword, int sipPort,
                                              QString sipUser);
    static QCoro::Task<void> selfUpdate(QString displayName, QString host, QString sipHost,
                                        QString sipPassword, int sipPort, QString sipUser,
                                        QString accountPassword, QString accountUser);
    static QCoro::Task<void> selfDelete(QString host, QString accountPassword, QString accountUser);
    static QCoro::Task<JsonReply> myConfig(QString accountUser, QString accountPassword,
                                           QString host);
    static QCoro::Task<bool> domainAllowed(QString domain, QString centralHost);

    static QString baseUrl(const QString& host);
    // Computed on first use and kept for the process (configure() forgets it).
    static const DeviceMeta& deviceMeta();
    // The description from the device- and package-information services; what a service
    // cannot tell stays empty (a device failure empties both "model" and "os").
    static DeviceMeta describeDevice(const platform::DeviceInfo& info);
    // "linux" or "windows": the running system.
    static QString platformName();

    // One exchange in the API's request form. Raises GatewayError("Sem conexão com o
    // servidor.") when the server cannot be reached, GatewayError("O servidor não respondeu a
    // tempo.") when the exchange passes its deadline, and std::runtime_error for other failures.
    static QCoro::Task<HttpReply> exchange(HttpRequest request);
    // The body decoded as strict UTF-8 JSON; raises on bytes that are not.
    static JsonReply decodeJson(const QByteArray& body);
    static QByteArray dumpJson(const nlohmann::ordered_json& value);
    // The registration object of a device for push messaging.
    static QByteArray deviceRegistration(const QString& extension, const QString& pushToken);

private:
    // Device registration has no endpoint yet: completes at once without a request.
    static QCoro::Task<void> _send(QString baseUrl, QString path, QByteArray body = {});
};

// The message a failed operation shows: the Portuguese text of a GatewayError, else what the
// exception says.
QString failureText(const std::exception& error);

// Strings shown to the user.
namespace gateway_text {
inline const QString noConnection = QStringLiteral("Sem conexão com o servidor.");
inline const QString timedOut = QStringLiteral("O servidor não respondeu a tempo.");
inline const QString signupUnavailable =
    QStringLiteral("Cadastro indisponível nesta versão do app.");
inline const QString pbxNotAllowedSignup =
    QStringLiteral("Este PBX não está autorizado para cadastro.");
inline const QString invalidCentralReply = QStringLiteral("Resposta inválida da central.");
inline const QString pbxNotAllowed = QStringLiteral("Este PBX não está autorizado.");
inline const QString badCredential = QStringLiteral("Credencial inválida.");
} // namespace gateway_text

} // namespace zadi::app
