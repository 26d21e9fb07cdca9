#pragma once
// The machine's audio endpoints and the user's device for each role (microphone "input", call
// speaker "output", "ringer"): lists from the native audio channel, choices kept in the
// preferences store, the device actually used per role, call constraints, device selection in a
// running call, the ringtone, the microphone test and the audio report of the heartbeat.

#include "app/models/audio_device.h"
#include "app/models/startup_instance.h"
#include "host/method_channel.h"
#include "platform/clock.h"
#include "platform/preferences.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

// moc does not need the coroutine types and cannot parse the C++20 headers behind them.
#ifndef Q_MOC_RUN
#include <QCoro/QCoroQmlTask>
#include <QCoro/QCoroTask>
#endif

#include <functional>
#include <optional>
#include <string>

namespace zadi::media {
class MediaSession;
}

namespace zadi::app {

namespace audio_keys {
inline const QString input = QStringLiteral("audio_input");
inline const QString output = QStringLiteral("audio_output");
inline const QString ringer = QStringLiteral("audio_ringer");
inline const QString lastRemote = QStringLiteral("audio_last_remote");
} // namespace audio_keys

class AudioDevices : public QObject, public StartupInstance<AudioDevices> {
    Q_OBJECT
    // Lists of {"id", "label"} maps, in the order the native side gives them.
    Q_PROPERTY(QVariantList inputs READ inputList NOTIFY changed)
    Q_PROPERTY(QVariantList outputs READ outputList NOTIFY changed)
    Q_PROPERTY(bool micMuted READ micMuted NOTIFY changed)
    Q_PROPERTY(double micVolume READ micVolume NOTIFY changed)
    // A call is ringing: the ringtone test waits until it has stopped.
    Q_PROPERTY(bool callRinging READ callRinging NOTIFY callRingingChanged)

public:
    // The media session of the running call at the moment of asking; null while there is none.
    using MediaProvider = std::function<media::MediaSession*()>;

    // `channel` is the native "softphone/audio" channel. When it is a QObject with a
    // devicesChanged() signal (the host's channel is), every such signal refreshes the lists
    // shortly after, one refresh per burst.
    AudioDevices(host::MethodChannel& channel, platform::Preferences& preferences,
                 platform::Clock& clock, QString ringtonePath, QObject* parent = nullptr);

    // Loads the stored choices, then refreshes. Once, at start-up.
    QCoro::Task<void> init();
    // Re-reads devices, defaults and microphone state; notifies at its end whatever happened.
    QCoro::Task<void> refresh();
    // Stores the choice for a role ("" = the system default). Unknown roles are ignored.
    QCoro::Task<void> select(QString role, QString id);
    // Takes the device choices of the central server's desired settings, each only when it
    // differs from the value last taken from the server.
    QCoro::Task<void> applyRemote(QVariantMap settings);

    // The stored choice for the role; "" when none.
    Q_INVOKABLE QString chosen(const QString& role) const;
    // The device actually used: the choice while its device is listed, else the system default.
    Q_INVOKABLE QString effective(const QString& role) const;
    // The label of the first device with this id (inputs, then outputs); "" when none.
    Q_INVOKABLE QString labelOf(const QString& id) const;

    // The `audio` media constraint of a new call, after a refresh: true (engine defaults) or a
    // map with the capture device in optional[0].sourceId, the playout device in deviceId and
    // the three processing switches.
    QCoro::Task<QVariant> callConstraints();
    // Selects the effective capture and playout devices in the running call's media session,
    // retrying every 150 ms up to `attempts` times; a refusal is logged, never raised.
    QCoro::Task<void> applyToCall(MediaProvider media, int attempts = 15);

    // The host has one ring player, shared by a call's ringing and the ringtone test. Neither
    // ever stops the other's sound, and a call's ringing takes the player over from a test.
    //
    // A call's ringing: the looping ringtone on `deviceId`, or on the effective ringer when none
    // is given; true when the native side plays it. The call rings until ringStop, whichever
    // player sounds it.
    QCoro::Task<bool> ringStart(std::optional<QString> deviceId = {});
    QCoro::Task<void> ringStop();
    // The ringtone test on `deviceId`: false, and nothing played, while a call rings.
    QCoro::Task<bool> ringTestStart(QString deviceId);
    QCoro::Task<void> ringTestStop();
    // Opens the level meter on the capture device `id`; true when it runs.
    QCoro::Task<bool> micTestStart(QString id);
    QCoro::Task<void> micTestStop();
    // The meter's current level, 1.0 filling it; 0.0 on any failure.
    QCoro::Task<double> micLevel();
    // Unmutes the effective microphone in the system and refreshes; true when it worked.
    QCoro::Task<bool> micUnmute();

    // The audio state for the heartbeat: "inputs", "outputs", "selected", "defaults", "mic".
    QVariantMap report() const;
    // report() as JSON object text, members in that order, the volume always a real number.
    std::string reportJson() const;
    // Absolute path of the packaged ringtone.
    const QString& ringtonePath() const { return ringtonePath_; }

    const QList<AudioDevice>& inputs() const { return inputs_; }
    const QList<AudioDevice>& outputs() const { return outputs_; }
    const QMap<QString, QString>& defaults() const { return defaults_; }
    const QMap<QString, QString>& lastRemote() const { return lastRemote_; }
    bool callRinging() const { return ringOwner_ == RingOwner::Call; }
    bool micMuted() const { return micMuted_; }
    double micVolume() const { return micVolume_; }
    QVariantList inputList() const;
    QVariantList outputList() const;

    // The same operations for QML, each answering a task whose then() gets the result.
    Q_INVOKABLE QCoro::QmlTask refreshDevices();
    Q_INVOKABLE QCoro::QmlTask selectDevice(const QString& role, const QString& id);
    // The ringtone test (ringTestStart, ringTestStop).
    Q_INVOKABLE QCoro::QmlTask startRing(const QString& deviceId);
    Q_INVOKABLE QCoro::QmlTask stopRing();
    Q_INVOKABLE QCoro::QmlTask startMicTest(const QString& id);
    Q_INVOKABLE QCoro::QmlTask stopMicTest();
    Q_INVOKABLE QCoro::QmlTask readMicLevel();
    Q_INVOKABLE QCoro::QmlTask unmuteMic();

public slots:
    // The host saw devices come or go or a default change: refresh once the burst is over.
    void onHostDevicesChanged();

signals:
    void changed();
    // effective("input") or effective("output") is now another device: a running call should
    // have its devices applied again.
    void effectiveDevicesChanged();
    void callRingingChanged();
    // A call's ringing took the player over from the ringtone test, which is over.
    void ringTestEnded();

private:
    enum class RingOwner { None, Call, Test };
    QCoro::Task<bool> playRingtone(QString deviceId);
    QCoro::Task<void> stopRingtone();
    void setRingOwner(RingOwner owner);
    QCoro::Task<void> refreshAfterHotPlug();
    void checkEffectiveDevices();

    host::MethodChannel& channel_;
    platform::Preferences& preferences_;
    platform::Clock& clock_;
    QString ringtonePath_;

    QMap<QString, QString> selected_;
    QMap<QString, QString> defaults_;
    QMap<QString, QString> lastRemote_;
    QList<AudioDevice> inputs_;
    QList<AudioDevice> outputs_;
    bool micMuted_ = false;
    double micVolume_ = 1.0;
    // Whose sound the ring player is for.
    RingOwner ringOwner_ = RingOwner::None;

    // What effective("input") and effective("output") were when last looked at.
    QString lastInput_;
    QString lastOutput_;
    platform::TimerHandle hotPlugTimer_;
    bool hotPlugRunning_ = false;
    bool hotPlugAgain_ = false;
};

} // namespace zadi::app
