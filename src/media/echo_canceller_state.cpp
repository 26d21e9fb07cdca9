/*
 * Gives each canceller state a fixed name and wraps that name in an audio statistics report.
 */
#include "echo_canceller_state.h"

namespace zadi::media {

const char* echoCancellerName(EchoCanceller canceller) {
    // Without a default case the compiler can warn when a new enumerator is not handled here.
    switch (canceller) {
    case EchoCanceller::SoundServer:
        return "sound-server";
    case EchoCanceller::Engine:
        return "engine";
    case EchoCanceller::None:
        return "none";
    case EchoCanceller::Off:
        break;
    }
    return "off";
}

StatsReport echoCancellerReport(EchoCanceller canceller) {
    return {QStringLiteral("media-source"),
            {{QStringLiteral("kind"), QStringLiteral("audio")},
             {QStringLiteral("echoCanceller"), QString::fromLatin1(echoCancellerName(canceller))}}};
}

} // namespace zadi::media
