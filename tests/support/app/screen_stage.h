#pragma once
// The program's services on in-memory stores, fake lines, a scripted audio host and the manual
// clock, for the screen tests and the screenshot tool. QML drives them through the singleton
// `Stage`: sign in, calls in every state, lamps, history, devices, and time passing.

#include "app/services/app_boot.h"
#include "app/services/audio_devices.h"
#include "app/services/contacts_service.h"
#include "app/services/remote_config.h"
#include "host/fake_method_channel.h"
#include "platform/manual_clock.h"
#include "platform/memory_credential_store.h"
#include "platform/memory_preferences.h"
#include "tests/support/app/fake_line.h"

#include <QObject>
#include <QStringList>
#include <QVariantList>

#include <memory>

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
    // "muted", "unmuted", "ended", "failed"), from the far end.
    Q_INVOKABLE void callEvent(const QString& state);
    // Starts an attended transfer to `user`; the consultation call rings, or is answered.
    Q_INVOKABLE void consult(const QString& user, bool answered);
    // Statistics the current call's media reports from now on.
    Q_INVOKABLE void callStats(double rttMs, double jitterMs, double lost, double received);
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
    // Every later write to the preferences store fails (until reset).
    Q_INVOKABLE void failStoreWrites(bool fail) { preferences.failWrites = fail; }
    // The contact book as stored under its key ("" when nothing is stored).
    Q_INVOKABLE QString storedContacts() const;
    Q_INVOKABLE void advance(int milliseconds);
    // Milliseconds since 1970 on the manual clock.
    Q_INVOKABLE double now() const;

    platform::ManualClock clock;
    platform::MemoryPreferences preferences;
    platform::MemoryCredentialStore credentials;
    app::test::FakeLines lines;
    host::FakeMethodChannel audioHost;

private:
    void build();
    void teardown();
    app::test::FakeLine* activeLine() const;
    std::shared_ptr<app::test::FakeCall> newCall(sip::CallDirection direction, const QString& name,
                                                 const QString& user);

    std::unique_ptr<app::RemoteConfig> remoteConfig_;
    std::unique_ptr<app::ContactsService> contacts_;
    std::unique_ptr<app::AudioDevices> audio_;
    std::unique_ptr<app::SipService> sip_;
    std::unique_ptr<app::AppBoot> boot_;
    std::shared_ptr<app::test::FakeCall> call_;
    std::vector<std::shared_ptr<app::test::FakeCall>> calls_;
    std::vector<std::unique_ptr<app::test::FakeMedia>> media_;
    int nextCall_ = 0;
};

} // namespace zadi::test
