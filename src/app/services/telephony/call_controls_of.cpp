/*
 * Builds the callbacks through which desktop buttons read and drive the current call. Those that
 * touch the call hold the service by reference and ask it afresh on each use, so it must outlive
 * the returned controls.
 */
#include "app/services/telephony/call_controls_of.h"

#include "app/services/telephony/sip_service.h"

namespace zadi::app {

CallControls callControlsOf(SipService& sip, std::function<void()> raise) {
    CallControls controls;
    controls.view = [&sip] {
        CallView view;
        view.exists = sip.hasCurrentCall();
        view.ringing = view.exists && sip.isIncoming() && !sip.isConnected();
        view.connected = sip.isConnected();
        view.held = sip.isHeld();
        view.muted = sip.isMuted();
        view.number = sip.remoteNumber();
        view.party = sip.remoteName().isEmpty() ? view.number : sip.remoteName();
        return view;
    };
    controls.answer = [&sip] { sip.answer(); };
    controls.hangup = [&sip] { sip.hangup(); };
    // Hold and unhold share one toggle, so each checks the state first; without that, a second
    // hold would resume the call.
    controls.hold = [&sip] {
        if (sip.isConnected() && !sip.isHeld())
            sip.toggleHold();
    };
    controls.unhold = [&sip] {
        if (sip.isHeld())
            sip.toggleHold();
    };
    controls.toggleMute = [&sip] {
        if (sip.isConnected())
            sip.toggleMute();
    };
    controls.raise = std::move(raise);
    return controls;
}

} // namespace zadi::app
