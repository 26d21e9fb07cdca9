/*
 * Turns the call enumerations into the fixed lower-case words used in log lines, such as the one
 * written when a call finishes. The functions keep no state and return literals that are not
 * translated.
 */
#include "sip/call/call_event.h"

namespace zadi::sip {

QString toString(CallState state) {
    // There is no default branch, so a compiler that checks switches can point out a newly added
    // state that has no name here.
    switch (state) {
    case CallState::None:
        return QStringLiteral("none");
    case CallState::CallInitiation:
        return QStringLiteral("call initiation");
    case CallState::Connecting:
        return QStringLiteral("connecting");
    case CallState::Progress:
        return QStringLiteral("progress");
    case CallState::Accepted:
        return QStringLiteral("accepted");
    case CallState::Confirmed:
        return QStringLiteral("confirmed");
    case CallState::Stream:
        return QStringLiteral("stream");
    case CallState::Muted:
        return QStringLiteral("muted");
    case CallState::Unmuted:
        return QStringLiteral("unmuted");
    case CallState::Hold:
        return QStringLiteral("hold");
    case CallState::Unhold:
        return QStringLiteral("unhold");
    case CallState::Refer:
        return QStringLiteral("refer");
    case CallState::Failed:
        return QStringLiteral("failed");
    case CallState::Ended:
        return QStringLiteral("ended");
    }
    // Reached only with a value outside the enumeration; the result is then an empty string.
    return {};
}

QString toString(Originator originator) {
    return originator == Originator::Local ? QStringLiteral("local") : QStringLiteral("remote");
}

QString toString(CallDirection direction) {
    return direction == CallDirection::Incoming ? QStringLiteral("incoming")
                                                : QStringLiteral("outgoing");
}

} // namespace zadi::sip
