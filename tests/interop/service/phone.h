#pragma once
// The program's telephony service as the running program builds it (our user agent per
// account, the WebRTC media engine), on the rig, with its own timers on a manual clock, its
// preferences in an INI file of its own and its debug log in a file.

#include "app/services/central/remote_config.h"
#include "app/services/telephony/sip_service.h"
#include "doubles/manual_clock.h"
#include "media/media_engine.h"
#include "platform/memory_credential_store.h"
#include "platform/settings_preferences.h"
#include "platform/token_protector.h"

#include <memory>

namespace zadi::interop {

class Phone {
public:
    struct Options {
        // Capture of calls: a device, or "tone:<hz>" for a sine.
        std::string capture = "tone:1000";
        // Recording of what the far end sends (the engine numbers later calls' files).
        std::string recordPath;
        // The central server's host; empty for a phone without one.
        QString centralHost;
    };
    explicit Phone(Options options);
    Phone()
        : Phone(Options{}) {}
    ~Phone();

    app::SipService& service() { return *service_; }
    // The remote configuration, when the phone has a central server.
    app::RemoteConfig& remoteConfig() { return *remoteConfig_; }
    platform::ManualClock& clock() { return clock_; }
    QString iniPath() const { return preferences_->filePath(); }
    QString logPath() const { return log_; }

    // Calls that send a sine of `hz` and record what the far end sends into `file`, in the
    // case's folder.
    static Options recording(const QString& file, int hz);
    // The rig's account of `extension` (wrong `password` when given).
    static app::SipAccount account(const QString& extension, const QString& password = {});
    // Stores the accounts as a saved profile, then boots like the program: loads, connects.
    void boot(const QList<app::SipAccount>& accounts);
    bool waitStatus(const QString& status, std::chrono::milliseconds limit);
    bool waitRegistered(const QString& id, std::chrono::milliseconds limit);
    // Until the current call's state is `state` (a name such as "confirmed").
    bool waitCallState(const QString& state, std::chrono::milliseconds limit);
    // Runs one of the service's waiting operations to its end.
    void run(QCoro::Task<void> operation);

    // Every call state the service showed, in order, without repeats in a row.
    QStringList callStates;
    // How often the desktop was asked to ring, and to stop.
    int rings = 0;
    int ringStops = 0;

private:
    QString home_;
    Options options_;
    platform::ManualClock clock_;
    std::unique_ptr<platform::SettingsPreferences> preferences_;
    platform::MemoryCredentialStore credentials_;
    std::unique_ptr<platform::TokenProtector> tokenProtector_;
    std::unique_ptr<app::RemoteConfig> remoteConfig_;
    std::unique_ptr<media::MediaEngine> media_;
    std::unique_ptr<app::SipService> service_;
    QString log_;
};

} // namespace zadi::interop
