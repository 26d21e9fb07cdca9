/*
 * Carries out the calls asked for on the command line, turning what the user agent reports into
 * timed actions and one JSON line per event. Registration starts the outgoing call, each new call
 * is connected to onEvent, and a confirmed call sets off the hang-up, hold and transfer timers.
 * main_ is the call these options act on, while consult_ is the second call of an attended
 * transfer. Once a call reaches a final state, checkDone decides whether everything is over and
 * passes the exit code to finished_.
 */
#include "call_driver.h"

#include "json_lines.h"
#include "media/audio_constraints.h"
#include "sip/call/call.h"
#include "sip/ua/user_agent.h"

namespace zadi::cli {
namespace {

using namespace std::chrono_literals;

std::string text(const QString& value) {
    return value.toStdString();
}

// A tone takes precedence over the capture device: 440 gives "tone:440", and zero or less falls
// back to the device named in the options.
media::AudioConstraints constraintsOf(const CallActions& actions) {
    media::AudioConstraints constraints;
    constraints.captureDevice =
        actions.toneHz > 0 ? "tone:" + std::to_string(actions.toneHz) : text(actions.capture);
    constraints.playoutDevice = text(actions.playout);
    return constraints;
}

void printEvent(sip::Call* call, const sip::CallEvent& event) {
    nlohmann::ordered_json line{{"event", "call"},
                                {"state", text(toString(event.state))},
                                {"originator", text(toString(event.originator))},
                                {"direction", text(toString(call->direction()))},
                                {"id", text(call->id())},
                                {"call_id", text(call->sipCallId())},
                                {"local_tag", text(call->localTag())},
                                {"remote_tag", text(call->remoteTag())},
                                {"remote_user", text(call->remoteUser())},
                                {"remote_name", text(call->remoteDisplayName())}};
    // The cause and status appear only when the event has them, so readers of the output must
    // treat both as optional.
    if (!event.cause.isEmpty())
        line["cause"] = text(event.cause);
    if (event.statusCode)
        line["status"] = event.statusCode;
    printLine(line);
}

bool isFinal(sip::CallState state) {
    return state == sip::CallState::Failed || state == sip::CallState::Ended;
}

} // namespace

// Keeps references to the options, agent and clock, so all three must outlive the driver. It has
// to exist before the first call is announced, since calls are picked up only through newCall.
CallDriver::CallDriver(const CliOptions& options, sip::UserAgent& ua, platform::Clock& clock,
                       std::function<void(int)> finished)
    : options_(options)
    , ua_(ua)
    , clock_(clock)
    , finished_(std::move(finished)) {
    connect(&ua_, &sip::UserAgent::newCall, this, &CallDriver::onNewCall);
}

CallDriver::~CallDriver() = default;

// Text that cannot be made into a SIP URI is returned as typed, leaving it to the call that uses
// it to fail.
QString CallDriver::target(const QString& extension) const {
    auto uri = sip::targetUri(extension, options_.domain);
    return uri ? QString::fromStdString(*uri) : extension;
}

void CallDriver::after(double seconds, std::function<void()> action) {
    // Fractions are kept down to the millisecond: 0.5 becomes 500 ms.
    const auto delay = std::chrono::milliseconds(static_cast<std::int64_t>(seconds * 1000));
    timers_.push_back(clock_.singleShot(delay, std::move(action)));
}

void CallDriver::onRegistered() {
    // placed_ stops a later registration from placing the call a second time.
    if (options_.command != CliOptions::Command::Call || placed_)
        return;
    placed_ = true;
    // The call is announced (onNewCall) before call() returns: placing_ makes it the main call.
    placing_ = true;
    main_ = ua_.call(options_.target, constraintsOf(options_.call));
    placing_ = false;
    if (!main_) {
        printLine({{"event", "error"}, {"message", "the call could not be placed"}});
        // Set before finishing, so that a later checkDone cannot report a second result.
        done_ = true;
        finished_(3);
    }
}

void CallDriver::onNewCall(sip::Call* call) {
    anyCall_ = true;
    connect(call, &sip::Call::event, this,
            [this, call](const sip::CallEvent& event) { onEvent(call, event); });
    connect(call, &sip::Call::dtmfReceived, this, [](QChar tone) {
        printLine({{"event", "dtmf"}, {"tone", text(QString(tone))}});
    });
    connect(call, &sip::Call::transferProgress, this, [](int status, bool final) {
        printLine({{"event", "transfer"}, {"status", status}, {"final", final}});
    });
    // Remembers the call that came out of a transfer; onIncomingRefer accepts no further one while
    // it is set.
    if (call->transferredFrom())
        referred_ = call;
    // An incoming call that replaces the main call takes over its role. Otherwise the first
    // incoming call, or the one onRegistered is placing, becomes the main call. Consultation and
    // transferred calls are placed with placing_ false and so do not.
    const bool incoming = call->direction() == sip::CallDirection::Incoming;
    if (incoming && call->replacedCall() && call->replacedCall() == main_.data())
        main_ = call;
    else if ((incoming || placing_) && !main_)
        main_ = call;
    // Counted from the announcement, whether or not the call is answered. A negative value means
    // no hang-up, while zero is a valid delay. The QPointer turns null if the call is deleted
    // before the timer fires.
    if (call == main_.data() && options_.call.hangupAfter >= 0)
        after(options_.call.hangupAfter, [call = QPointer<sip::Call>(call)] {
            if (call)
                call->hangup();
        });
}

void CallDriver::onEvent(sip::Call* call, const sip::CallEvent& event) {
    printEvent(call, event);
    const bool incoming = call->direction() == sip::CallDirection::Incoming;
    // A call that replaces another is left out here: it is neither rejected nor answered by the
    // driver.
    if (incoming && event.state == sip::CallState::Progress && !call->replacedCall()) {
        if (options_.call.reject) {
            call->reject(480);
        } else {
            // Half a second of ringing before the answer. The call may be gone by then, hence the
            // check on the pointer.
            after(0.5, [call = QPointer<sip::Call>(call), this] {
                if (call)
                    call->answer(constraintsOf(options_.call));
            });
        }
    }
    // Covers only the driver's own outgoing call, counting from its Progress event and not from
    // when it was placed.
    if (!incoming && event.state == sip::CallState::Progress && call == main_.data() &&
        options_.call.hangupRinging >= 0)
        after(options_.call.hangupRinging, [call = QPointer<sip::Call>(call)] {
            if (call)
                call->hangup();
        });
    if (event.state == sip::CallState::Confirmed)
        onConfirmed(call);
    // Digits go once media flows, with time for a media relay to connect its leg to the far end
    // too: sent earlier, they would be lost.
    if (event.state == sip::CallState::Stream && call == main_.data() &&
        !options_.call.dtmf.isEmpty())
        after(2, [call = QPointer<sip::Call>(call), digits = options_.call.dtmf] {
            if (call)
                call->sendDtmf(digits);
        });
    // For this state the event's cause holds the transfer target.
    if (event.state == sip::CallState::Refer && event.originator == sip::Originator::Remote)
        onIncomingRefer(call, event.cause);
    // Queued so that the check runs from the event loop and not inside the call's own signal,
    // because it looks at which calls the agent still has.
    if (isFinal(event.state))
        QMetaObject::invokeMethod(this, &CallDriver::checkDone, Qt::QueuedConnection);
}

// Any confirmed call, the consultation included, makes the exit code 0. The consultation only
// leads on to the transfer; the timers below are for the main call alone.
void CallDriver::onConfirmed(sip::Call* call) {
    confirmedOnce_ = true;
    if (call == consult_.data()) {
        after(1, [this] { completeAttendedTransfer(); });
        return;
    }
    if (call != main_.data())
        return;
    const CallActions& actions = options_.call;
    QPointer<sip::Call> guard(call);
    // Counted from the confirmation, unlike hangupAfter, which runs from the announcement.
    if (actions.duration >= 0)
        after(actions.duration, [guard] {
            if (guard)
                guard->hangup();
        });
    // The same value is both the wait before holding and the length of the hold: with 3, the call
    // is held at 3 seconds and resumed at 6. If hold fails, no resume is scheduled.
    if (actions.holdAfter >= 0)
        after(actions.holdAfter, [this, guard] {
            if (!guard || !guard->hold())
                return;
            after(options_.call.holdAfter, [guard] {
                if (guard)
                    guard->unhold();
            });
        });
    // The timers read options_ again through this, because the local reference actions is gone
    // when they run.
    if (!actions.transferTo.isEmpty())
        after(1, [this, guard] {
            if (guard && !guard->refer(target(options_.call.transferTo)))
                printLine({{"event", "error"}, {"message", "the transfer could not be sent"}});
        });
    if (!actions.attendedTo.isEmpty())
        after(1, [this] { startAttendedTransfer(); });
}

// The main call is put on hold before the consultation is placed. When that one is confirmed,
// onConfirmed recognises it by consult_ and completes the transfer a second later.
void CallDriver::startAttendedTransfer() {
    if (!main_ || consult_)
        return;
    main_->hold();
    consult_ = ua_.call(options_.call.attendedTo, constraintsOf(options_.call));
    if (!consult_)
        printLine({{"event", "error"}, {"message", "the consultation call could not be placed"}});
}

void CallDriver::completeAttendedTransfer() {
    if (!main_ || !consult_)
        return;
    // The tags are given as the consulted party sees them: our remote tag is its local one, so it
    // comes first.
    const sip::ReplacesInfo replaces{text(consult_->sipCallId()), text(consult_->remoteTag()),
                                     text(consult_->localTag())};
    // Copies of the pointers, so that the release acts on these two calls even if main_ has since
    // moved to a replacement.
    QPointer<sip::Call> held = main_;
    QPointer<sip::Call> consultation = consult_;
    // Can run twice, once on the final report and again after ten seconds; calls deleted in
    // between are skipped.
    auto release = [held, consultation] {
        if (held)
            held->hangup();
        if (consultation)
            consultation->hangup();
    };
    if (!main_->refer(target(options_.call.attendedTo), replaces)) {
        printLine({{"event", "error"}, {"message", "the transfer could not be sent"}});
        release();
        return;
    }
    // Both calls go once the far end reports how the transfer ended: releasing the consultation
    // earlier can end it before its replacement is confirmed. A far end that never reports is
    // given ten seconds.
    connect(main_, &sip::Call::transferProgress, this, [release](int, bool final) {
        if (final)
            release();
    });
    after(10, release);
}

// referred_ is not set here but in onNewCall, when the call to the target is announced.
void CallDriver::onIncomingRefer(sip::Call* call, const QString& referTarget) {
    if (!options_.call.acceptRefer || referred_)
        return;
    // The user agent places the call to the target (announced to onNewCall) and tells the far
    // end how it goes.
    call->acceptRefer();
    printLine({{"event", "refer"}, {"target", text(referTarget)}, {"accepted", true}});
}

// Finishes at most once, and only when the agent has no calls left, so a call created by a
// transfer keeps the program running after the first one ends.
void CallDriver::checkDone() {
    if (done_ || ua_.calls().size() > 0)
        return;
    // When answering, having no calls is not the end until at least one has come in.
    if (options_.command == CliOptions::Command::Answer && !anyCall_)
        return;
    done_ = true;
    // 0 if any call was confirmed, otherwise 3, the same code as for a call that could not be
    // placed.
    finished_(confirmedOnce_ ? 0 : 3);
}

} // namespace zadi::cli
