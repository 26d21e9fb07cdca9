#pragma once
// Drives the calls of `zadi-cli call` and `zadi-cli answer`: places or answers them once the line
// is registered, runs the timed actions (DTMF, hold, transfers, hang-up), prints every call event
// and says when it is done and how it went.

#include "cli_options.h"
#include "platform/clock.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <vector>

namespace zadi::sip {
class Call;
class UserAgent;
struct CallEvent;
} // namespace zadi::sip

namespace zadi::cli {

class CallDriver : public QObject {
    Q_OBJECT
public:
    // `finished` gets the exit status: 0 when a call was confirmed and ended, 3 when none was.
    CallDriver(const CliOptions& options, sip::UserAgent& ua, platform::Clock& clock,
               std::function<void(int)> finished);
    ~CallDriver() override;

    // The line is registered: `call` places its call now (once).
    void onRegistered();

private:
    void onNewCall(sip::Call* call);
    void onEvent(sip::Call* call, const sip::CallEvent& event);
    void onConfirmed(sip::Call* call);
    void onIncomingRefer(sip::Call* call, const QString& target);
    void startAttendedTransfer();
    void completeAttendedTransfer();
    void after(double seconds, std::function<void()> action);
    void checkDone();
    QString target(const QString& extension) const;

    const CliOptions options_;
    sip::UserAgent& ua_;
    platform::Clock& clock_;
    std::function<void(int)> finished_;
    std::vector<platform::TimerHandle> timers_;
    bool placed_ = false;
    bool placing_ = false;
    bool anyCall_ = false;
    bool confirmedOnce_ = false;
    bool done_ = false;
    // The call the command is about, the consultation call of an attended transfer, and the
    // call placed for a REFER we accepted.
    QPointer<sip::Call> main_;
    QPointer<sip::Call> consult_;
    QPointer<sip::Call> referred_;
};

} // namespace zadi::cli
