/*
 * Shows the current call on the session bus through two adaptors that forward to MprisPlayer,
 * which asks CallControls for a fresh view each time and passes the buttons on to it. The object
 * is registered at its path for the player's whole life, while the bus name comes and goes with
 * the call. That part depends on refresh(), which has to be called after every change of the call:
 * it takes or drops the name, compares status and metadata with the last ones and sends what
 * differs.
 */
#include "app/services/desktop/mpris_player.h"

#include "platform/debug_log.h"

#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusMessage>
#include <QDBusObjectPath>

namespace zadi::app {

namespace {

const QString kPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kPlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");

// org.mpris.MediaPlayer2: who the player is.
class RootAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ canQuit)
    Q_PROPERTY(bool CanRaise READ canRaise)
    Q_PROPERTY(bool HasTrackList READ hasTrackList)
    Q_PROPERTY(QString Identity READ identity)
    Q_PROPERTY(QString DesktopEntry READ desktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ none)
    Q_PROPERTY(QStringList SupportedMimeTypes READ none)

public:
    RootAdaptor(MprisPlayer* player, QObject* host)
        : QDBusAbstractAdaptor(host)
        , player_(player) {}
    bool canQuit() const { return false; }
    bool canRaise() const { return true; }
    bool hasTrackList() const { return false; }
    QString identity() const { return QStringLiteral("Quorvix Zadi"); }
    QString desktopEntry() const { return QStringLiteral("com.quorvix.Zadi"); }
    QStringList none() const { return {}; }

public slots:
    void Raise() { player_->raise(); }
    void Quit() {}

private:
    // Not owned: the adaptor is a child of the player and is deleted with it.
    MprisPlayer* player_;
};

// org.mpris.MediaPlayer2.Player: the call behind the media buttons.
class PlayerAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
    Q_PROPERTY(QVariantMap Metadata READ metadata)
    Q_PROPERTY(double Rate READ one)
    Q_PROPERTY(double MinimumRate READ one)
    Q_PROPERTY(double MaximumRate READ one)
    Q_PROPERTY(double Volume READ one)
    Q_PROPERTY(qlonglong Position READ position)
    Q_PROPERTY(bool CanGoNext READ no)
    Q_PROPERTY(bool CanGoPrevious READ no)
    Q_PROPERTY(bool CanPlay READ yes)
    Q_PROPERTY(bool CanPause READ yes)
    Q_PROPERTY(bool CanSeek READ no)
    Q_PROPERTY(bool CanControl READ yes)

public:
    PlayerAdaptor(MprisPlayer* player, QObject* host)
        : QDBusAbstractAdaptor(host)
        , player_(player) {}
    QString playbackStatus() const { return player_->playbackStatus(); }
    QVariantMap metadata() const { return player_->metadata(); }
    double one() const { return 1.0; }
    qlonglong position() const { return 0; }
    bool yes() const { return true; }
    bool no() const { return false; }

public slots:
    void Play() { player_->play(); }
    void PlayPause() { player_->playPause(); }
    void Pause() { player_->pause(); }
    void Stop() { player_->stop(); }
    // The interface requires these methods; they stay empty, in line with CanGoNext, CanGoPrevious
    // and CanSeek being false.
    void Next() {}
    void Previous() {}
    void Seek(qlonglong) {}
    void SetPosition(const QDBusObjectPath&, qlonglong) {}
    void OpenUri(const QString&) {}

signals:
    void Seeked(qlonglong position);

private:
    MprisPlayer* player_;
};

} // namespace

MprisPlayer::MprisPlayer(CallControls controls, QDBusConnection bus, QString name, QObject* parent)
    : QObject(parent)
    , controls_(std::move(controls))
    , bus_(std::move(bus))
    , name_(std::move(name)) {
    // ExportAdaptors publishes the adaptors that are children of the registered object, hence the
    // parent; it also deletes them.
    new RootAdaptor(this, this);
    new PlayerAdaptor(this, this);
    // A failure is only logged; without a connection refresh() returns at once and the name is
    // never taken.
    if (!bus_.isConnected() || !bus_.registerObject(kPath, this, QDBusConnection::ExportAdaptors))
        platform::debugLog(QStringLiteral("botões de mídia: sem barramento de sessão"));
}

MprisPlayer::~MprisPlayer() {
    // The name goes before the object, so that clients do not find a player by name with nothing
    // at its path.
    if (!held_.isEmpty())
        bus_.unregisterService(held_);
    if (bus_.isConnected())
        bus_.unregisterObject(kPath);
}

QString MprisPlayer::playbackStatus() const {
    const CallView call = controls_.view();
    // An outgoing call that is not yet answered exists but is neither connected, ringing nor held,
    // so it falls through to "Stopped".
    if (call.connected && !call.held)
        return QStringLiteral("Playing");
    if (call.exists && (call.ringing || call.held))
        return QStringLiteral("Paused");
    return QStringLiteral("Stopped");
}

QVariantMap MprisPlayer::metadata() const {
    const CallView call = controls_.view();
    if (!call.exists)
        return {};
    // The types matter to clients: MPRIS defines the track id as an object path and the artist as
    // a list of strings, even for one number.
    return {
        {QStringLiteral("mpris:trackid"),
         QVariant::fromValue(QDBusObjectPath(QStringLiteral("/com/quorvix/Zadi/call")))},
        {QStringLiteral("xesam:title"),
         call.party.isEmpty() ? QStringLiteral("Chamada") : call.party},
        {QStringLiteral("xesam:artist"), QStringList{call.number}},
    };
}

void MprisPlayer::play() {
    const CallView call = controls_.view();
    // An established call that is not held matches neither branch, so Play leaves it alone.
    if (call.ringing)
        controls_.answer();
    else if (call.held)
        controls_.unhold();
}

void MprisPlayer::playPause() {
    controls_.answerOrHangup();
}

void MprisPlayer::pause() {
    const CallView call = controls_.view();
    // A repeated Pause does not hold again, and a ringing call is not touched.
    if (call.connected && !call.held)
        controls_.hold();
}

void MprisPlayer::stop() {
    if (controls_.view().exists)
        controls_.hangup();
}

void MprisPlayer::raise() {
    // Only this action may be left empty; the others used by this class are called without a test
    // and have to be set.
    if (controls_.raise)
        controls_.raise();
}

void MprisPlayer::refresh() {
    if (!bus_.isConnected())
        return;
    const bool call = controls_.view().exists;
    // held_ tells whether a name is owned, so repeated calls during one call do not register
    // again. If both candidates are taken it stays empty and the next refresh() tries once more.
    if (call && held_.isEmpty()) {
        // With process id 4321 the second candidate is the plain name followed by ".instance4321".
        for (const QString& candidate :
             {name_, name_ + QStringLiteral(".instance") +
                         QString::number(QCoreApplication::applicationPid())}) {
            if (bus_.registerService(candidate)) {
                held_ = candidate;
                break;
            }
        }
    } else if (!call && !held_.isEmpty()) {
        bus_.unregisterService(held_);
        held_.clear();
    }
    // The last values are updated even when nothing can be sent. After a call the name is already
    // released, so "Stopped" and the empty metadata are only remembered, and the next call is
    // compared with them.
    QVariantMap changed;
    if (const QString status = playbackStatus(); status != lastStatus_) {
        lastStatus_ = status;
        changed.insert(QStringLiteral("PlaybackStatus"), status);
    }
    if (const QVariantMap now = metadata(); now != lastMetadata_) {
        lastMetadata_ = now;
        changed.insert(QStringLiteral("Metadata"), now);
    }
    if (!changed.isEmpty() && !held_.isEmpty())
        announce(changed);
}

void MprisPlayer::announce(const QVariantMap& changed) {
    // Qt does not send this signal for adaptor properties by itself, so it is built by hand.
    QDBusMessage signal =
        QDBusMessage::createSignal(kPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                   QStringLiteral("PropertiesChanged"));
    // The arguments are the interface, the new values and the names of properties changed without
    // a value; the last list is empty because the values are included.
    signal << kPlayerInterface << changed << QStringList{};
    bus_.send(signal);
}

} // namespace zadi::app

#include "mpris_player.moc"
