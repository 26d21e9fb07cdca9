#pragma once
// The one telephony object of the run: accounts and their lines, registration status, the
// current call and the consultation call of a transfer, busy lamps, the call history, and what
// the central server provisions. QML reads it as the singleton `SipService`.
// The implementation is split by concern; sip_service_private.h says which file holds what.

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

// moc does not need the coroutine types and cannot parse the C++20 headers behind them.
#ifndef Q_MOC_RUN
#include "app/models/call_log.h"
#include "app/models/sip_account.h"
#include "app/models/startup_instance.h"
#include "app/services/telephony/blf_state.h"
#include "app/services/telephony/call.h"
#include "app/services/telephony/call_recording.h"
#include "app/services/telephony/line.h"
#include "platform/clock.h"

#include <QCoro/QCoroQmlTask>
#include <QCoro/QCoroTask>
#endif

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace zadi::platform {
class CredentialStore;
class Preferences;
} // namespace zadi::platform

namespace zadi::app {

class AccountPasswords;
class RemoteConfig;

class SipService : public QObject, public StartupInstance<SipService> {
    Q_OBJECT

    // Registration of the active account.
    Q_PROPERTY(QString status READ status NOTIFY accountsChanged)
    Q_PROPERTY(bool isRegistered READ isRegistered NOTIFY accountsChanged)
    Q_PROPERTY(bool isConnecting READ isConnecting NOTIFY accountsChanged)
    // Accounts as maps of their fields and derived texts (never the password); "needsPassword"
    // when the account has none to sign in with until the user gives it.
    Q_PROPERTY(QVariantList accounts READ accountList NOTIFY accountsChanged)
    Q_PROPERTY(QVariantMap activeAccount READ activeAccountMap NOTIFY accountsChanged)
    // The call on the screen; null without one. Its own signals say how it changes.
    Q_PROPERTY(zadi::app::Call* currentCall READ currentCall NOTIFY currentCallChanged)
    Q_PROPERTY(bool hasCurrentCall READ hasCurrentCall NOTIFY currentCallChanged)
    // The user's choices for calls.
    Q_PROPERTY(double speakerVolume READ speakerVolume NOTIFY settingsChanged)
    Q_PROPERTY(bool dnd READ dnd NOTIFY settingsChanged)
    Q_PROPERTY(bool autoAnswer READ autoAnswer NOTIFY settingsChanged)
    // The consultation call of an attended transfer.
    Q_PROPERTY(bool hasConsultCall READ hasConsultCall NOTIFY consultChanged)
    Q_PROPERTY(bool awaitingConsult READ awaitingConsult NOTIFY consultChanged)
    Q_PROPERTY(bool consultConfirmed READ consultConfirmed NOTIFY consultChanged)
    Q_PROPERTY(QString consultStatusText READ consultStatusText NOTIFY consultChanged)
    Q_PROPERTY(QString consultTarget READ consultTarget NOTIFY consultChanged)
    // Who handed the current call to us (a transfer by the far end of our previous call); "".
    Q_PROPERTY(QString transferredBy READ transferredBy NOTIFY currentCallChanged)
    // The current call is being recorded; whether this phone records calls at all.
    Q_PROPERTY(bool isRecording READ isRecording NOTIFY recordingChanged)
    Q_PROPERTY(bool recordingAvailable READ recordingAvailable CONSTANT)
    // The monitored extensions; their lamps are BlfLamps' rows.
    Q_PROPERTY(QStringList blfExts READ blfExts NOTIFY lampsChanged)
    // The history; the screen's list is CallHistoryList.
    Q_PROPERTY(QVariantList history READ historyList NOTIFY historyChanged)
    // Missed incoming calls since the history was last looked at.
    Q_PROPERTY(int missedCount READ missedCount NOTIFY historyChanged)
    // The active account's mailbox: whether messages wait, how many voice messages are new
    // (0 when the server gives no count) and the address that dials it ("" when unknown).
    Q_PROPERTY(bool voicemailWaiting READ voicemailWaiting NOTIFY accountsChanged)
    Q_PROPERTY(int voicemailCount READ voicemailCount NOTIFY accountsChanged)
    Q_PROPERTY(QString voicemailTarget READ voicemailTarget NOTIFY accountsChanged)

public:
    // How the service reaches the audio devices, the incoming-call window and the desktop's
    // incoming-call announcement. Every member may be left empty (nothing happens then).
    struct Desktop {
        // The audio value of a new call's media constraints (true or a constraint map).
        std::function<QCoro::Task<media::AudioConstraints>()> callConstraints;
        // Selects the chosen devices in the media the provider returns, with retries.
        std::function<QCoro::Task<void>(std::function<media::MediaSession*()> media, int attempts)>
            applyToCall;
        // Raise the window and ring; stop ringing.
        std::function<void()> ringIncoming;
        std::function<void()> stopRinging;
        // The desktop's announcement of an incoming call (account user, caller, number).
        std::function<void(QString user, QString name, QString number)> announceIncoming;
        std::function<void()> withdrawIncoming;
        // The desktop's notice of a missed call (account user, caller, number).
        std::function<void(QString user, QString name, QString number)> announceMissed;
        // Device choices among the central server's desired settings.
        std::function<QCoro::Task<void>(QVariantMap settings)> applyRemoteAudio;
        // The dialable number of a telephone link ("" when it has none).
        std::function<QString(const QString& url)> numberFromUrl;
    };

    struct Dependencies {
        platform::Clock* clock = nullptr;
        platform::Preferences* preferences = nullptr;
        // Required.
        platform::CredentialStore* credentials = nullptr;
        LineFactory lines;
        RemoteConfig* remoteConfig = nullptr;
        Desktop desktop;
        // The central server's host; "" for none.
        QString centralHost;
        // Lines accept a WebSocket certificate that fails verification (build setting).
        bool acceptInvalidCertificates = false;
        // Records the current call when the user asks; none: the call screen offers no
        // recording. Files go to `recordingsFolder` ("" for defaultRecordingsFolder()).
        CallRecorderFactory recorder;
        QString recordingsFolder;
    };

    explicit SipService(Dependencies dependencies, QObject* parent = nullptr);
    ~SipService() override;

    // Start-up and lifecycle.
    QCoro::Task<void> startAll();
    // The program is back in use (the system woke up, the network changed): every line
    // registers again, at most once per line every few seconds.
    void resumed();
    void dispose();
    // The program ends: every line removes its bindings and closes its connection, a call
    // under way ends (and is recorded) as hung up here, and the service is disposed of. Nothing
    // stored changes.
    void shutDown();

    // Accounts.
    QList<SipAccount> accounts() const { return s_.accounts; }
    const std::optional<SipAccount>& activeAccount() const { return s_.activeAccount; }
    QCoro::Task<std::optional<SipAccount>> loadSavedAccount();
    QCoro::Task<void> addAccount(SipAccount account);
    QCoro::Task<void> removeAccount(QString id);
    QCoro::Task<void> switchAccount(QString id);
    QCoro::Task<void> clearAccount();
    QCoro::Task<void> setDisplayName(QString id, QString name);
    // The password the user typed for an account that had none: kept (in the credential store
    // when it can) and the account's line starts.
    Q_INVOKABLE void providePassword(const QString& id, const QString& password);
    // Adds accounts of a provisioning file: each replaces, in place and with its id, an account
    // of the same user on the same server, or joins the list. The last one becomes the active
    // account. With `startLines` (a file handed over while the program runs) the line of each
    // new or changed account starts; at start-up startAll does that.
    QCoro::Task<void> importAccounts(QList<SipAccount> imported, bool startLines = false);

    // Lines and registration.
    QString status() const;
    bool isRegistered() const;
    bool isConnecting() const;
    sip::RegistrationState registrationOf(const QString& id) const;
    void unregister();

    // Calls.
    QCoro::Task<void> call(QString target);
    void dialUrl(const QString& url);
    QCoro::Task<void> answer();
    // The current call's operations; nothing happens without one.
    void hangup();
    void toggleHold();
    void toggleMute();
    void sendDtmf(const QString& tones);
    QCoro::Task<void> setSpeakerVolume(double volume);
    QCoro::Task<void> setDnd(bool value);
    QCoro::Task<void> setAutoAnswer(bool value);
    Call* currentCall() const { return current_; }
    bool hasCurrentCall() const { return current_ != nullptr; }
    // The current call's, read in one step; the defaults without a call.
    bool isIncoming() const { return current_ && current_->isIncoming(); }
    bool isConnected() const { return current_ && current_->isConnected(); }
    bool isMuted() const { return current_ && current_->isMuted(); }
    bool isHeld() const { return current_ && current_->isHeld(); }
    QString remoteName() const { return current_ ? current_->remoteName() : QString(); }
    QString remoteNumber() const { return current_ ? current_->remoteNumber() : QString(); }
    QString callStatusText() const { return current_ ? current_->statusText() : QString(); }
    std::chrono::milliseconds callDuration() const {
        return current_ ? current_->duration() : std::chrono::milliseconds(0);
    }
    // The current call's stage; without one, how the last call ended (None before any).
    sip::CallState callState() const { return current_ ? current_->state() : lastCallEnd_; }
    double speakerVolume() const { return s_.speakerVolume; }
    bool dnd() const { return s_.dnd; }
    bool autoAnswer() const { return s_.autoAnswer; }
    const std::optional<QString>& pendingDial() const { return s_.pendingDial; }
    // Selects the chosen devices again in the current call (a device came or went).
    void applyDevicesToCurrentCall();
    // The current call's media, for statistics; null without a call.
    media::MediaSession* currentMedia() const;

    // Transfer.
    Q_INVOKABLE void transferBlind(const QString& target);
    QCoro::Task<void> attendedStart(QString target);
    Q_INVOKABLE void attendedComplete();
    Q_INVOKABLE void attendedCancel();
    bool hasConsultCall() const { return s_.consultCall != nullptr; }
    bool awaitingConsult() const { return s_.awaitingConsult; }
    bool consultConfirmed() const { return s_.consultConfirmed; }
    QString consultStatusText() const;
    QString consultTarget() const;
    QString transferredBy() const { return transferredBy_; }

    // Recording (sip_service_recording.cpp): starts recording the answered current call into a
    // new file of the recordings folder, or stops; the call's history entry names the file.
    Q_INVOKABLE void toggleRecording();
    bool isRecording() const { return recording_ != nullptr; }
    bool recordingAvailable() const { return bool(deps_.recorder); }
    // An answered current call with media, and a recorder.
    bool canRecord() const;

    // Busy lamps.
    QStringList blfExts() const { return s_.blfExts; }
    BlfState blfStateOf(const QString& ext) const;
    std::optional<QString> blfPeerOf(const QString& ext) const;
    std::optional<platform::WallTime> blfSinceOf(const QString& ext) const;
    QCoro::Task<void> setBlfExts(QStringList list);

    // History, newest first.
    QList<CallLogEntry> history() const { return s_.historyEntries; }
    QCoro::Task<void> clearHistory();
    int missedCount() const { return missedUnseen_; }
    // The user has seen the history: the missed-call count starts again from zero.
    Q_INVOKABLE void markHistorySeen();

    // Voicemail of the active account.
    bool voicemailWaiting() const;
    int voicemailCount() const;
    QString voicemailTarget() const;
    // Calls the active account's mailbox; nothing when its address is unknown.
    Q_INVOKABLE QCoro::QmlTask callVoicemail();

    // Remote configuration.
    void attachRemoteConfig();
    QCoro::Task<void> applyRemoteAccounts(QList<SipAccount> incoming);
    // Raises the gateway's GatewayError when the central server refuses the deletion.
    QCoro::Task<void> deleteAccount(QString id);

    // QML: the waiting operations answer "" when done, or the message to show.
    Q_INVOKABLE QCoro::QmlTask callTarget(const QString& target);
    Q_INVOKABLE QCoro::QmlTask answerCall();
    Q_INVOKABLE QCoro::QmlTask changeSpeakerVolume(double volume);
    Q_INVOKABLE QCoro::QmlTask changeDnd(bool value);
    Q_INVOKABLE QCoro::QmlTask changeAutoAnswer(bool value);
    Q_INVOKABLE QCoro::QmlTask startAttended(const QString& target);
    Q_INVOKABLE QCoro::QmlTask changeBlfExts(const QStringList& list);
    Q_INVOKABLE QCoro::QmlTask clearCallHistory();
    Q_INVOKABLE QCoro::QmlTask switchTo(const QString& id);
    Q_INVOKABLE QCoro::QmlTask remove(const QString& id);
    Q_INVOKABLE QCoro::QmlTask changeDisplayName(const QString& id, const QString& name);
    Q_INVOKABLE QCoro::QmlTask deleteAccountById(const QString& id);
    // Signs out: unregisters every line and forgets the accounts.
    Q_INVOKABLE QCoro::QmlTask signOut();
    // Connects every saved account (startAll).
    Q_INVOKABLE QCoro::QmlTask startLines();

    // The lamp of `ext` as BlfLamps shows it: its state's name, its peer, and since when (in
    // milliseconds since 1970) the extension is busy, 0 when it is not.
    QString blfState(const QString& ext) const;
    QString blfPeer(const QString& ext) const;
    double blfSince(const QString& ext) const;

    QVariantList accountList() const;
    QVariantMap activeAccountMap() const;
    QVariantList historyList() const;

signals:
    // The accounts, the active one, or a line's registration changed.
    void accountsChanged();
    // Another call, or none, is on the screen.
    void currentCallChanged();
    // The speaker volume, do-not-disturb or auto-answer changed.
    void settingsChanged();
    // The consultation call of an attended transfer came, changed or went.
    void consultChanged();
    // The monitored extensions or one of their lamps changed.
    void lampsChanged();
    // The call history changed.
    void historyChanged();
    // A recording of the current call started or stopped.
    void recordingChanged();
    // The current call failed before it was answered, for the reason given (a status line such
    // as "488 Not Acceptable Here", or why the media could not start).
    void callFailed(const QString& reason);
    // The credential store did not keep a password: it lasts for this run. Once per run.
    void passwordNotKept();
    // A short message for the window to show: why a link or a transfer was not done.
    void notice(const QString& message);

private:
    QCoro::Task<void> _resyncAllGateways();
    static bool _isBlank(const std::optional<QString>& text);
    struct AccountConn;
    struct State {
        QList<SipAccount> accounts;
        std::optional<SipAccount> activeAccount;
        std::map<QString, std::shared_ptr<AccountConn>> lines;
        std::map<QString, sip::RegistrationState> regStates;
        std::map<QString, platform::WallTime> regGraceUntil;
        std::map<QString, QString> trunkStates;
        QSet<QString> trunkChecks;
        std::weak_ptr<AccountConn> currentUa;
        platform::TimerHandle statsTimer;
        bool incomingShown = false;
        std::optional<QString> incomingUser;
        std::weak_ptr<PhoneCall> remoteAudioTrack;
        double speakerVolume = 1.0;
        bool dnd = false;
        bool autoAnswer = false;
        std::optional<QString> pendingDial;
        std::shared_ptr<PhoneCall> consultCall;
        bool consultConfirmed = false;
        QString consultUri;
        bool awaitingConsult = false;
        QStringList blfExts;
        QHash<QString, BlfState> blfStates;
        QHash<QString, QString> blfPeers;
        QHash<QString, platform::WallTime> blfSince;
        bool blfSubscribed = false;
        QList<CallLogEntry> historyEntries;
    };

    // Accounts (sip_service_accounts.cpp).
    QCoro::Task<void> _persistAccounts();
    // A stored password arrived, or is missing: the account's waiting line starts, or the user
    // is asked for it.
    void passwordArrived(const QString& id, const QString& password);
    void passwordMissing(const QString& id);
    // The TURN password of the account came from the credential store, or is not there (its
    // calls then go without the relay).
    void turnPasswordArrived(const QString& id, const QString& password);
    void turnPasswordMissing(const QString& id);
    // Whether the line of the account must wait for one of its passwords.
    bool waitsForPassword(const SipAccount& account) const;
    bool needsPassword(const QString& id) const;
    // The account's record (and the active one) with this password; none for an unknown id.
    std::optional<SipAccount> withPassword(const QString& id, const QString& password);
    int indexOfAccount(const QString& id) const;
    bool isActive(const QString& id) const;

    // Lines (sip_service_lines.cpp).
    void _connect(const SipAccount& account);
    void stopLine(const QString& id);
    void stopConn(const std::shared_ptr<AccountConn>& conn);
    void _startRegGrace(const QString& id);
    void _onReg(const SipAccount& account, sip::RegistrationState state);
    void _onTransport(const SipAccount& account, sip::TransportState state);
    void _reregisterAll();
    bool inGrace(const QString& id) const;
    std::shared_ptr<AccountConn> lineOf(const QString& id) const;
    void later(platform::Duration delay, std::function<void()> action);

    // Calls (sip_service_calls.cpp).
    void _onCall(const SipAccount& account, const std::shared_ptr<PhoneCall>& call,
                 const sip::CallEvent& event);
    bool handleConsultEvent(const SipAccount& account, const std::shared_ptr<PhoneCall>& call,
                            const sip::CallEvent& event);
    void continueConsultation(const SipAccount& account);
    // The far end of the current call transferred it (sip_service_transfer.cpp): a REFER we
    // follow, and the call that then takes the current one over (ours, placed for the REFER,
    // or an INVITE with Replaces naming the current call).
    void followTransfer(const std::shared_ptr<PhoneCall>& call);
    void handOverTo(const SipAccount& account, const std::shared_ptr<PhoneCall>& successor);
    // Completes the recording under way; its file is kept for the call's history entry.
    void stopRecording();
    void endCurrentCall(const SipAccount& account, const std::shared_ptr<PhoneCall>& call,
                        const sip::CallEvent& event);
    void replaceUnansweredCall();
    // A call, a consultation, or the wait for one, is on the screen.
    bool callUp() const;
    void refuseDialDuringCall(const QString& target);
    // The account of the line that carries the current call.
    SipAccount currentAccount() const;
    void ringFor(const SipAccount& account, const std::shared_ptr<PhoneCall>& call);
    QCoro::Task<media::AudioConstraints> _audioOptions();
    void applyDevices(std::shared_ptr<PhoneCall> call, int attempts);
    void _applyAudioRoute();
    void _applyVolume();
    // Puts a call of `phone` on the screen, or takes the current one off it (it goes once
    // the screens have let go of it).
    void showCall(const std::shared_ptr<PhoneCall>& phone, const std::weak_ptr<AccountConn>& ua);
    void releaseCurrentCall();
    // The line's call behind the current call; null without one.
    std::shared_ptr<PhoneCall> currentPhone() const;
    bool isCurrent(const PhoneCall& call) const;
    QString targetAddress(const QString& target) const;
    // The SIP URI a transfer to `target` goes to: where a call to the same text goes (a REFER
    // names a URI); none for a text that is no address.
    std::optional<QString> transferAddress(const QString& target) const;
    QCoro::Task<void> _ensurePermissions();
    QCoro::Task<void> _ensureMicPermission();
    QCoro::Task<void> _ensureNotificationPermission();

    // Busy lamps (sip_service_blf.cpp).
    void _subscribeBlf();
    void _onNotify(const SipAccount& account, const QByteArray& body);
    void _onPresence(const QString& ext, const QString& body);
    void _onDialogInfo(const QString& ext, const QString& body);

    // History (sip_service_history.cpp).
    void _recordHistory(const Call& call);
    void noteMissed(const SipAccount& account, const Call& call, const sip::CallEvent& event);
    void loadMissedCount();
    void _persistHistory();
    void _loadHistory();

    // Voicemail (sip_service_voicemail.cpp).
    void _onMessageSummary(const SipAccount& account, const sip::MessageSummary& summary);
    struct Mailbox {
        bool waiting = false;
        int newMessages = 0;
        QString target;
    };
    std::optional<Mailbox> mailboxOf(const QString& id) const;

    // Central server duties (sip_service_remote.cpp).
    // Samples the current call now and every few seconds.
    void _startStatsSampling(const SipAccount& account);
    void _stopStatsSampling(const SipAccount& account, const std::shared_ptr<PhoneCall>& call);
    // Takes a sample of the current call's statistics for the heartbeat and shows its figures.
    QCoro::Task<void> sampleCurrentCall(QString extension);
    void _syncGateway(const SipAccount& account, int attempt = 0);
    void _checkTrunk(const SipAccount& account);
    QCoro::Task<void> checkTrunkRound(SipAccount account, int round);
    std::optional<QString> _pushToken() const;
    QCoro::Task<void> applyRemoteSettings(QVariantMap settings);

    // A completed attended transfer whose two calls end once the far end reports the outcome.
    struct PendingTransfer {
        std::shared_ptr<PhoneCall> held;
        std::shared_ptr<PhoneCall> consult;
        platform::TimerHandle deadline;
        std::function<void()> finish;
    };
    void onTransferProgress(const std::shared_ptr<PhoneCall>& call, bool final);
    // True for every event of a call a completed transfer let go of.
    bool releasedByTransfer(const PhoneCall& call) const;
    // Sends the next few SUBSCRIBEs of the running round of lamp subscriptions.
    void subscribeNextBlfBatch();

    // Runs `operation`, answering "" or the message of what it raised.
    QCoro::QmlTask forQml(QCoro::Task<void> operation);

    Dependencies deps_;
    State s_;
    std::vector<platform::TimerHandle> timers_;
    std::vector<std::shared_ptr<PendingTransfer>> pendingTransfers_;
    // The calls a completed attended transfer let go of, most recent last (a few kept): their
    // later events never bring a call screen back.
    QStringList releasedCalls_;
    // The extensions of the lamp round still to subscribe, and the line they go out on.
    QStringList blfQueue_;
    std::weak_ptr<AccountConn> blfLine_;
    // The line that carries the consultation call.
    std::weak_ptr<AccountConn> consultUa_;
    // Counts attended transfers started and cancelled: a consultation still waiting for the
    // devices is placed only while it is the latest.
    quint64 consultAttempt_ = 0;
    // The call on the screen, a child of the service; null without one.
    Call* current_ = nullptr;
    // How the last call ended.
    sip::CallState lastCallEnd_ = sip::CallState::None;
    // Who handed the current call to us, and who is handing the next one over; whether the
    // current call took another over (it never rings).
    QString transferredBy_;
    QString handingOver_;
    bool tookOver_ = false;
    // The recording of the current call, and the last file completed for it.
    std::unique_ptr<media::Recording> recording_;
    QString recordingFile_;
    QString recordedFile_;
    platform::TimerHandle blfPacer_;
    std::map<QString, platform::WallTime> lastReregister_;
    std::unique_ptr<AccountPasswords> passwords_;
    // The accounts' TURN passwords, kept the same way.
    std::unique_ptr<AccountPasswords> turnPasswords_;
    // Accounts whose line waits for their password or their TURN server's.
    QSet<QString> waitingForPassword_;
    bool toldNotKept_ = false;
    // The last mailbox state each account's server reported.
    std::map<QString, Mailbox> mailboxes_;
    int missedUnseen_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace zadi::app
