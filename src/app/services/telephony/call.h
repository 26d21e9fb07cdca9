#pragma once
// One call as the window shows it: who is on the line, how the call stands, its hold, mute,
// volume, running duration and quality, each with a change signal of its own, and what the
// user can do to it. The telephony service makes one for each call it shows and tells it what
// the line reports; QML reads the current one as `SipService.currentCall`.

#include <QObject>
#include <QString>

// moc does not need the coroutine types and cannot parse the C++20 headers behind them.
#ifndef Q_MOC_RUN
#include "app/services/telephony/call_quality.h"
#include "app/services/telephony/line.h"
#include "platform/clock.h"
#endif

#include <chrono>
#include <memory>
#include <optional>

namespace zadi::app {

class Call : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString id READ id CONSTANT)
    // "incoming" or "outgoing".
    Q_PROPERTY(QString direction READ directionName CONSTANT)
    Q_PROPERTY(bool isIncoming READ isIncoming CONSTANT)
    // Who is on the line as people read it (display name, else number, else "Desconhecido").
    Q_PROPERTY(QString remoteName READ remoteName NOTIFY peerChanged)
    Q_PROPERTY(QString remoteNumber READ remoteNumber NOTIFY peerChanged)
    // The call's stage as the SIP layer names it ("progress", "confirmed", ...).
    Q_PROPERTY(QString state READ stateName NOTIFY stateChanged)
    // An incoming call that rings here, not answered yet.
    Q_PROPERTY(bool ringing READ ringing NOTIFY stateChanged)
    Q_PROPERTY(bool isConnected READ isConnected NOTIFY connectedChanged)
    Q_PROPERTY(double durationSeconds READ durationSeconds NOTIFY durationChanged)
    // "Chamando…", "Em espera", the running duration, ...
    Q_PROPERTY(QString statusText READ statusText NOTIFY statusTextChanged)
    // Our own hold ("Espera"), and the far end's.
    Q_PROPERTY(bool isHeld READ isHeld NOTIFY holdChanged)
    Q_PROPERTY(bool heldByFarEnd READ heldByFarEnd NOTIFY holdChanged)
    Q_PROPERTY(bool isMuted READ isMuted NOTIFY muteChanged)
    // The volume the far end plays at, 0 to 1.
    Q_PROPERTY(double volume READ volume NOTIFY volumeChanged)
    // From the latest figures of the call's media: 0 (not measured yet) to 4, and its word.
    Q_PROPERTY(int qualityLevel READ qualityLevel NOTIFY qualityChanged)
    Q_PROPERTY(QString qualityWord READ qualityWord NOTIFY qualityChanged)
    Q_PROPERTY(QString echoNotice READ echoNotice NOTIFY qualityChanged)

public:
    Call(std::shared_ptr<PhoneCall> phone, platform::Clock& clock, QObject* parent = nullptr);
    ~Call() override;

    const std::shared_ptr<PhoneCall>& phone() const { return phone_; }
    QString id() const { return id_; }
    bool isIncoming() const;
    QString directionName() const;
    QString remoteName() const { return remoteName_; }
    QString remoteNumber() const { return remoteNumber_; }
    sip::CallState state() const { return state_; }
    QString stateName() const;
    bool ringing() const;
    platform::WallTime startedAt() const { return startedAt_; }
    const std::optional<platform::WallTime>& connectedAt() const { return connectedAt_; }
    bool isConnected() const { return connectedAt_.has_value(); }
    // How long the call has been connected, as of the last whole second.
    std::chrono::milliseconds duration() const { return duration_; }
    double durationSeconds() const;
    QString statusText() const { return statusText_; }
    bool isHeld() const { return held_; }
    bool heldByFarEnd() const { return heldByFarEnd_; }
    bool isMuted() const { return muted_; }
    double volume() const { return volume_; }
    const std::optional<CallFigures>& figures() const { return figures_; }
    int qualityLevel() const { return quality_.level; }
    QString qualityWord() const { return quality_.word; }
    QString echoNotice() const { return echoNoticeOf(figures_); }

    // What the user does to the call; ignored once it has gone.
    Q_INVOKABLE void hangup();
    Q_INVOKABLE void toggleHold();
    Q_INVOKABLE void toggleMute();
    Q_INVOKABLE void sendDtmf(const QString& tones);

    // What the line reports, as the telephony service passes it on.
    void setState(sip::CallState state);
    void setHeld(sip::Originator by, bool held);
    void setMuted(bool muted);
    // The call is answered: the duration runs from the first answer, counted once a second.
    void markConnected();
    // The call is over for the window: the duration stops.
    void finish();
    void setVolume(double volume);
    // The latest figures of the call's media; none until its first sample.
    void setFigures(const std::optional<CallFigures>& figures);

    // "m:ss", or "h:mm:ss" from an hour on.
    static QString formatDuration(std::chrono::milliseconds duration);
    // The user part of a SIP URI ("sip:203@pbx" → "203"), else the text without angle brackets.
    static std::optional<QString> extractNumber(const std::optional<QString>& text);

signals:
    void peerChanged();
    void stateChanged();
    void connectedChanged();
    void durationChanged();
    void statusTextChanged();
    void holdChanged();
    void muteChanged();
    void volumeChanged();
    void qualityChanged();

private:
    QString currentStatusText() const;
    void refreshPeer();
    void refreshStatus();

    std::shared_ptr<PhoneCall> phone_;
    platform::Clock& clock_;
    QString id_;
    QString remoteName_;
    QString remoteNumber_;
    sip::CallState state_ = sip::CallState::None;
    platform::WallTime startedAt_;
    std::optional<platform::WallTime> connectedAt_;
    std::chrono::milliseconds duration_{0};
    platform::TimerHandle durationTimer_;
    QString statusText_;
    bool held_ = false;
    bool heldByFarEnd_ = false;
    bool muted_ = false;
    double volume_ = 1.0;
    std::optional<CallFigures> figures_;
    CallQuality quality_ = callQuality(std::nullopt);
};

} // namespace zadi::app
