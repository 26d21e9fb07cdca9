#pragma once
// What a call reports to the application: a state, who caused it, and for failures and ends the
// cause (a status line such as "486 Busy Here" or a short reason).

#include <QMetaType>
#include <QString>

namespace zadi::sip {

enum class CallState {
    None,
    CallInitiation,
    Connecting,
    Progress,
    Accepted,
    Confirmed,
    Stream,
    Muted,
    Unmuted,
    Hold,
    Unhold,
    Refer,
    Failed,
    Ended,
};

enum class Originator { Local, Remote };

enum class CallDirection { Incoming, Outgoing };

struct CallEvent {
    CallState state = CallState::None;
    Originator originator = Originator::Local;
    // Failed/Ended: why ("486 Busy Here", "Canceled", "BYE"). Refer: the Refer-To address.
    QString cause;
    // Failed: the SIP status when a response caused it, else 0.
    int statusCode = 0;
};

// "call initiation", "confirmed", ...: the names of the states as the application logs them.
QString toString(CallState state);
QString toString(Originator originator);
QString toString(CallDirection direction);

} // namespace zadi::sip

Q_DECLARE_METATYPE(zadi::sip::CallEvent)
