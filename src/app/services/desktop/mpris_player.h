#pragma once
// The current call as a media player on the session bus (org.mpris.MediaPlayer2), so that a
// headset's button, which GNOME and KDE send to the active player, answers and ends calls also
// when the window is not focused. The bus name is held only while a call exists; without a call
// the phone is no player and media keys go to the music.
//
//   Play       answers a ringing call, takes a held one back
//   PlayPause  answers a ringing call, ends any other (the headset's one button)
//   Pause      holds an established call
//   Stop       rejects or ends the call
//   Next, Previous, Seek: not offered
// PlaybackStatus is "Playing" in an established call, "Paused" while ringing or held, and
// "Stopped" otherwise; the metadata's title is who is on the other end.

#include "app/services/desktop/call_controls.h"

#include <QDBusConnection>
#include <QObject>
#include <QVariantMap>

namespace zadi::app {

class MprisPlayer : public QObject {
    Q_OBJECT
public:
    // `name` is the bus name to take ("org.mpris.MediaPlayer2.quorvix_zadi"); when another
    // program of ours holds it, ".instance" and the process id are added.
    MprisPlayer(CallControls controls, QDBusConnection bus = QDBusConnection::sessionBus(),
                QString name = QStringLiteral("org.mpris.MediaPlayer2.quorvix_zadi"),
                QObject* parent = nullptr);
    ~MprisPlayer() override;

    // The bus name held now; "" while there is no call.
    QString busName() const { return held_; }

    // The call changed: takes or lets go of the bus name and tells listeners what changed.
    void refresh();

    // The player's interface, as the adaptors read it.
    QString playbackStatus() const;
    QVariantMap metadata() const;
    void play();
    void playPause();
    void pause();
    void stop();
    void raise();

private:
    void announce(const QVariantMap& changed);

    CallControls controls_;
    QDBusConnection bus_;
    QString name_;
    QString held_;
    QString lastStatus_;
    QVariantMap lastMetadata_;
};

} // namespace zadi::app
