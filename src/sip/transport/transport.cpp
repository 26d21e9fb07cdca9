/*
 * Maps each connection state to a fixed lower-case word.
 */
#include "sip/transport/transport.h"

namespace zadi::sip {

QString toString(TransportState state) {
    switch (state) {
    case TransportState::None:
        return QStringLiteral("none");
    case TransportState::Connecting:
        return QStringLiteral("connecting");
    case TransportState::Connected:
        return QStringLiteral("connected");
    case TransportState::Disconnected:
        return QStringLiteral("disconnected");
    }
    // Reached for a value outside the enumerators, as the switch has no default.
    return QStringLiteral("none");
}

} // namespace zadi::sip
