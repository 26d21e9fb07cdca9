// What a call does when its line's connection drops and comes back. Media never goes through the
// connection, so it keeps flowing; what the drop breaks is the far end's way back to us, which
// still names the old connection until a re-INVITE of ours reaches it over the new one (with no
// outbound flow or GRUU, the proxy learns the new connection from that request).

#include "sip/call/call_private.h"

#include "platform/debug_log.h"
#include "sip/core/reconnect_queue.h"

namespace zadi::sip {
namespace {

using namespace std::chrono_literals;

// How often a call that cannot re-INVITE yet (another offer under way, answer still being
// applied) tries again.
constexpr auto kRetargetRetry = 1s;

} // namespace

void Call::Private::onConnectionLost() {
    retargetRetry.cancel();
    switch (phase) {
    case Phase::Inviting:
        // The answer can no longer reach us, and the call fails with its INVITE; a far end
        // already ringing is told once the line is connected again.
        if (provisionalSeen && !cancelSent) {
            cancelSent = true;
            context.reconnectQueue.send(sameTransaction(invite, "CANCEL", *invite.header("To")));
        }
        return;
    case Phase::Accepted:
    case Phase::Confirmed:
        retargetPending = true;
        platform::debugLog(
            QStringLiteral("SIP: call %1 keeps its media while the connection is down")
                .arg(q.id()));
        return;
    case Phase::Starting:
    case Phase::Ringing:
    case Phase::Answering:
    case Phase::Ended:
        return;
    }
}

void Call::Private::retarget() {
    if (!retargetPending || phase == Phase::Ended)
        return;
    if (phase != Phase::Confirmed || reinviting || answeringReoffer || !media) {
        retargetRetry =
            endpoint.clock().singleShot(kRetargetRetry, guarded([this] { retarget(); }));
        return;
    }
    platform::debugLog(
        QStringLiteral("SIP: call %1: re-INVITE over the new connection").arg(q.id()));
    startReinvite(localHold);
}

} // namespace zadi::sip
