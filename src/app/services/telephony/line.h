#pragma once
// What the telephony service needs of one account's SIP user agent (a line) and of the calls it
// carries. The production line wraps sip::UserAgent; tests drive a fake one.

#include "media/audio_constraints.h"
#include "sip/call/call_event.h"
#include "sip/call/replaces.h"
#include "sip/message/message_summary.h"
#include "sip/transport/transport.h"
#include "sip/ua/registration_state.h"
#include "sip/ua/user_agent_settings.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace zadi::media {
class MediaSession;
}

namespace zadi::app {

// One call as a line hands it over. Operations on a call that has gone are ignored.
class PhoneCall {
public:
    virtual ~PhoneCall() = default;

    // The SIP Call-ID followed by the local tag.
    virtual QString id() const = 0;
    virtual sip::CallDirection direction() const = 0;
    // The far end's display name and the user part of its URI; "" when absent.
    virtual QString remoteDisplayName() const = 0;
    virtual QString remoteUser() const = 0;
    virtual QString sipCallId() const = 0;
    virtual QString localTag() const = 0;
    virtual QString remoteTag() const = 0;

    virtual void answer(const media::AudioConstraints& constraints) = 0;
    // Rejects (480) or cancels an unanswered call, ends an established one.
    virtual void hangup() = 0;
    virtual void hold() = 0;
    virtual void unhold() = 0;
    virtual void mute() = 0;
    virtual void unmute() = 0;
    virtual void sendDtmf(const QString& tones) = 0;
    // False when the REFER could not be sent.
    virtual bool refer(const QString& target, const std::optional<sip::ReplacesInfo>& replaces) = 0;
    // Follows the far end's REFER: only from the handler of its Refer event (see sip::Call), else
    // the REFER is declined.
    virtual void acceptRefer() = 0;
    // The id of the call this one takes over: the call whose far end transferred us here (a
    // REFER we followed) or the one an INVITE with Replaces named. "" for any other call.
    virtual QString takesOverFrom() const = 0;
    // The call's media; null before it exists and after the end.
    virtual media::MediaSession* media() const = 0;
};

class Line {
public:
    struct Handlers {
        std::function<void(sip::RegistrationState state)> registration;
        std::function<void(sip::TransportState state)> transport;
        std::function<void(const std::shared_ptr<PhoneCall>& call, const sip::CallEvent& event)>
            call;
        // The body of every NOTIFY of a subscription, as received.
        std::function<void(const QByteArray& body)> notify;
        // The account's mailbox state, from every message-summary NOTIFY.
        std::function<void(const sip::MessageSummary& summary)> messageSummary;
        // A NOTIFY answering a REFER of `call`: the transfer call's status; `final` when it ended.
        std::function<void(const std::shared_ptr<PhoneCall>& call, int status, bool final)>
            transferProgress;
    };

    virtual ~Line() = default;

    // Starts the user agent; the reason when the settings cannot be used.
    virtual std::optional<QString> start(const sip::UserAgentSettings& settings) = 0;
    // Registers now; false when the user agent never started or has stopped.
    virtual bool registerNow() = 0;
    // Removes the bindings when registered, then closes the connection for good.
    virtual void stop() = 0;
    // Subscribes to `event` of `target` (an extension or SIP URI); false when it cannot be sent.
    virtual bool subscribe(const QString& target, const QString& event) = 0;
    // Places a voice call; false (and no call) when the line cannot.
    virtual bool call(const QString& target, const media::AudioConstraints& constraints) = 0;
    virtual sip::RegistrationState registrationState() const = 0;
};

// Makes the line of one account, reporting to `handlers`.
using LineFactory = std::function<std::unique_ptr<Line>(Line::Handlers handlers)>;

} // namespace zadi::app
