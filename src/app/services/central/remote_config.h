#pragma once
// The device's identity towards the central server and keeper of the configuration the central
// server wants it to have: device id, pairing code and token, desired settings and provisioning,
// each new version handed once to the handler that applies it.

#include "app/models/startup_instance.h"
#include "platform/preferences.h"
#include "platform/secure_random.h"

#include <QObject>
#include <QString>
#include <QVariantMap>

// moc does not need the coroutine types and cannot parse the C++20 headers behind them.
#ifndef Q_MOC_RUN
#include "app/services/central/gateway_service.h"
#include "platform/token_protector.h"

#include <QCoro/QCoroQmlTask>
#include <QCoro/QCoroTask>
#endif

#include <functional>
#include <optional>
#include <stdexcept>

namespace zadi::app {

// A central-server reply whose members have the wrong types; nothing of it is applied.
class MalformedReply : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The longest pairing code shown: what fits on one line of the pairing screen. The server's
// codes have six digits.
inline constexpr qsizetype pairingCodeLength = 12;

class RemoteConfig : public QObject, public StartupInstance<RemoteConfig> {
    Q_OBJECT
    Q_PROPERTY(QString deviceId READ deviceId NOTIFY changed)
    Q_PROPERTY(QString code READ code NOTIFY changed)
    Q_PROPERTY(bool paired READ paired NOTIFY changed)
    Q_PROPERTY(QVariantMap settings READ settings NOTIFY changed)
    Q_PROPERTY(bool available READ available CONSTANT)

public:
    struct Dependencies {
        platform::Preferences* preferences = nullptr;
        // The central server's host (from the build's central server URL); "" for none.
        QString centralHost;
        // Protects the token at rest; a legacy plain value is read as it stands.
        platform::TokenProtector* tokenProtector = nullptr;
        // The secure random source of the device id; null: the system's.
        platform::SecureRandom* random = nullptr;
    };
    using ProvisionHandler = std::function<QCoro::Task<void>(QString)>;
    using SettingsHandler = std::function<QCoro::Task<void>(QVariantMap)>;

    explicit RemoteConfig(Dependencies dependencies, QObject* parent = nullptr);

    // Loads the persisted id (making one on first start) and settings before it first waits,
    // then the token, whose key may take the credential store a while.
    QCoro::Task<void> init();
    bool available() const { return !deps_.centralHost.isEmpty(); }
    // True when a pairing code is now shown or the device is already bound.
    QCoro::Task<bool> startPairing();
    // "bound", "revoked", "unknown", "unavailable", "erro" or another status of the server;
    // "aguardando" without a request while the last poll still waits for its reply.
    QCoro::Task<QString> poll();
    QCoro::Task<void> onPresenceReply(JsonReply reply);
    // Forgets pairing, token and settings; the device id stays.
    QCoro::Task<void> reset();

    // QML: startPairing() answering true or false, or nothing when the reply was malformed.
    Q_INVOKABLE QCoro::QmlTask requestCode();
    // poll() as the pairing screen asks: a malformed reply is logged and answered "erro".
    QCoro::Task<QString> pollAnswer();
    // QML: pollAnswer().
    Q_INVOKABLE QCoro::QmlTask pollStatus();

    const QString& deviceId() const { return deviceId_; }
    const QString& token() const { return token_; }
    const QString& code() const { return code_; }
    bool paired() const { return !token_.isEmpty(); }
    const QVariantMap& settings() const { return settings_; }
    qint64 appliedSettingsVersion() const { return appliedSettingsVersion_; }
    qint64 appliedProvisionVersion() const { return appliedProvisionVersion_; }

    // Set by the telephony service; a handler fails by throwing.
    ProvisionHandler onProvision;
    SettingsHandler onSettings;

signals:
    void changed();

private:
    QCoro::Task<JsonReply> _post(QString path, QByteArray body);
    QCoro::Task<void> _applyDesired(JsonReply reply);
    QCoro::Task<void> _forgetToken();

    QCoro::Task<void> storeToken(QString token);

    Dependencies deps_;
    QString deviceId_;
    QString token_;
    QString code_;
    QVariantMap settings_;
    qint64 appliedSettingsVersion_ = -1;
    qint64 appliedProvisionVersion_ = -1;
    bool polling_ = false;
};

namespace remote_config_keys {
inline const QString deviceId = QStringLiteral("rc_device_id");
inline const QString deviceToken = QStringLiteral("rc_device_token");
inline const QString settings = QStringLiteral("rc_settings");
} // namespace remote_config_keys

} // namespace zadi::app
