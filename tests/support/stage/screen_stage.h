#pragma once
// The program's services on in-memory stores, fake lines, a scripted audio host and the manual
// clock, for the screen tests and the screenshot tool. QML drives them through the singleton
// `Stage`: sign in, calls in every state, lamps, history, devices, and time passing.

#include "app/services/audio/audio_devices.h"
#include "app/services/central/remote_config.h"
#include "app/services/contacts/contacts_service.h"
#include "app/services/desktop/app_lifetime.h"
#include "app/services/setup/app_boot.h"
#include "doubles/fake_line.h"
#include "doubles/fake_method_channel.h"
#include "doubles/manual_clock.h"
#include "doubles/memory_preferences.h"
#include "platform/memory_credential_store.h"

#include <QObject>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>
#include <QVariantList>

#include <map>
#include <memory>
#include <utility>

namespace zadi::app {
class SipService;
}

namespace zadi::test {

class ScreenStage : public QObject {
    Q_OBJECT

public:
    // Installs the manual clock as the program's clock and sets every service singleton.
    ScreenStage();
    ~ScreenStage() override;

    // Back to a fresh program: no accounts, calls, history, lamps, contacts or device choices.
    Q_INVOKABLE void reset();
    // Adds the account of extension `ext` and reports its registration ("registered",
    // "failed", "unregistered", or "" to leave it registering).
    Q_INVOKABLE void signIn(const QString& ext, const QString& displayName,
                            const QString& registration = QStringLiteral("registered"));
    Q_INVOKABLE void registration(const QString& state);
    // A new call from or to `user`, in its first state.
    Q_INVOKABLE void incoming(const QString& name, const QString& user);
    Q_INVOKABLE void outgoing(const QString& name, const QString& user);
    // The current call reports `state` ("progress", "accepted", "confirmed", "hold", "unhold",
    // "muted", "unmuted", "ended", "failed"), from the far end, or from our side when `local`
    // (our own hold, mute).
    Q_INVOKABLE void callEvent(const QString& state, bool local = false);
    // The far end of the current call transfers it to `user` (a REFER the phone follows): the
    // call placed for it takes over, ringing at the target.
    Q_INVOKABLE void transferredTo(const QString& name, const QString& user);
    // Starts an attended transfer to `user`; the consultation call rings, or is answered.
    Q_INVOKABLE void consult(const QString& user, bool answered);
    // Statistics the current call's media reports from now on; like the engine's, they always
    // name the echo canceller in use.
    Q_INVOKABLE void callStats(double rttMs, double jitterMs, double lost, double received,
                               const QString& echoCanceller = QStringLiteral("sound-server"));
    // What the current call was asked to do ("hold", "dtmf 5", "refer sip:...", ...); hang-ups
    // as "hangup", answers as "answer".
    Q_INVOKABLE QStringList callOps() const;
    // The targets placed as calls on the active account's line, oldest first.
    Q_INVOKABLE QStringList placed() const;
    // A call that starts now and, answered, ends after `seconds` ("incoming", "outgoing"; never
    // answered: "missed", "unanswered"), after which the clock moves on `afterSeconds`.
    Q_INVOKABLE void pastCall(const QString& kind, const QString& name, const QString& user,
                              int seconds, int afterSeconds);
    // A lamp NOTIFY: `state` "idle", "ringing", "busy", "offline"; `peer` as display name.
    Q_INVOKABLE void lamp(const QString& ext, const QString& state, const QString& peer = {});
    // A message-summary NOTIFY on the active line: waiting, new voice messages (-1: no count)
    // and the mailbox address ("" for none).
    Q_INVOKABLE void voicemail(bool waiting, int fresh, const QString& account);
    // The login entry, kept in memory: whether it is on, and whether changing it fails.
    Q_INVOKABLE bool autostartOn() const { return autostart_; }
    Q_INVOKABLE void failAutostart(bool fail) { autostartFails_ = fail; }
    // Every later write to the preferences store fails (until reset).
    Q_INVOKABLE void failStoreWrites(bool fail) { preferences.failWrites = fail; }
    // The contact book as stored under its key ("" when nothing is stored).
    Q_INVOKABLE QString storedContacts() const;
    Q_INVOKABLE void advance(int milliseconds);
    // Milliseconds since 1970 on the manual clock.
    Q_INVOKABLE double now() const;

    // Accounts and the central server (screen_stage_accounts.cpp). The central server's host is
    // `centralHost`; an account signed in there can be deleted on it.
    Q_INVOKABLE QString centralHost() const;
    // Adds the account of extension `ext` on `host` (its wss:// server), registered; `remote` as
    // if the central server had delivered it.
    Q_INVOKABLE void signInOn(const QString& ext, const QString& displayName, const QString& host,
                              bool remote = false);
    // Whether the credential store holds a password for the account with this id.
    Q_INVOKABLE bool hasPassword(const QString& accountId) const;
    // A start whose stored accounts are these extensions, with no password in the credential
    // store for those in `withoutPassword`.
    Q_INVOKABLE void startWithStored(const QStringList& exts, const QStringList& withoutPassword);
    // The password the line of extension `ext` signs in with; "(no line)" without a line.
    Q_INVOKABLE QString linePassword(const QString& ext) const;
    // The next requests to `path` (for example "/self-delete") on any gateway answer `status`
    // with `body` (a negative status: they never answer); a path with no reply cannot be
    // reached.
    Q_INVOKABLE void gatewayReply(const QString& path, int status, const QString& body);
    // The gateway requests so far, oldest first: {"path", "body"} with the body as an object.
    Q_INVOKABLE QVariantList gatewayRequests() const;
    // Pages opened in the browser, oldest first; how often the default-apps settings opened.
    Q_INVOKABLE QStringList openedUrls() const { return openedUrls_; }
    Q_INVOKABLE int defaultAppsOpened() const { return defaultAppsOpened_; }
    // Making the program the default app fails from now on (until reset).
    Q_INVOKABLE void failDefaultApps(bool fail) { defaultAppsFail_ = fail; }

    // The audio host (screen_stage_accounts.cpp): `method` answers `value` from now on, or
    // fails; the arguments of its calls since the last reset.
    Q_INVOKABLE void audioReply(const QString& method, const QVariant& value);
    Q_INVOKABLE void audioFail(const QString& method);
    Q_INVOKABLE QVariantList audioCalls(const QString& method) const;
    // A call's ringing starts or stops on the ringer, as the incoming-call window asks for it.
    Q_INVOKABLE void callRinging(bool ringing);
    // The host now lists these devices ({"id", "label"} maps) and reports the change, as when a
    // device is plugged in or out.
    Q_INVOKABLE void plugDevices(const QVariantList& inputs, const QVariantList& outputs);

    platform::ManualClock clock;
    platform::MemoryPreferences preferences;
    platform::MemoryCredentialStore credentials;
    app::test::FakeLines lines;
    host::FakeMethodChannel audioHost;

public slots:
    // The browser, for the stage: records what it was asked to open.
    void openUrl(const QUrl& url) { openedUrls_ << url.toString(); }

private:
    void build();
    void scriptAudio();
    void scriptGateway();
    void resetAccountsStage();
    void teardown();
    app::test::FakeLine* activeLine() const;
    std::shared_ptr<app::test::FakeCall> newCall(sip::CallDirection direction, const QString& name,
                                                 const QString& user);

    // Recordings "made" by the stage go nowhere; their folder is a temporary one.
    QTemporaryDir recordings_;
    std::unique_ptr<app::RemoteConfig> remoteConfig_;
    std::unique_ptr<app::ContactsService> contacts_;
    std::unique_ptr<app::AudioDevices> audio_;
    std::unique_ptr<app::SipService> sip_;
    std::unique_ptr<app::AppBoot> boot_;
    std::unique_ptr<app::AppLifetime> lifetime_;
    bool autostart_ = false;
    bool autostartFails_ = false;
    std::shared_ptr<app::test::FakeCall> call_;
    std::vector<std::shared_ptr<app::test::FakeCall>> calls_;
    std::vector<std::unique_ptr<app::test::FakeMedia>> media_;
    int nextCall_ = 0;
    std::map<QString, std::pair<int, QString>> gatewayReplies_;
    QVariantList gatewayRequests_;
    QStringList openedUrls_;
    int defaultAppsOpened_ = 0;
    bool defaultAppsFail_ = false;
    // audioCalls() reports the audio host's calls from this one on (those since the last reset).
    std::size_t audioCallsSeen_ = 0;
};

} // namespace zadi::test
