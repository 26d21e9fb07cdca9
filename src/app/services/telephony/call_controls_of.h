#pragma once
// The desktop's call buttons (a headset through the media player, the phone keys) on the
// telephony service's current call.

#include "app/services/desktop/call_controls.h"

namespace zadi::app {

class SipService;

// `raise` brings the window to the front.
CallControls callControlsOf(SipService& sip, std::function<void()> raise);

} // namespace zadi::app
