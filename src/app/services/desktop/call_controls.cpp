/*
 * Chooses the single button's action from one snapshot of the call's state.
 */
#include "app/services/desktop/call_controls.h"

namespace zadi::app {

void CallControls::answerOrHangup() const {
    const CallView now = view();
    if (!now.exists)
        return;
    if (now.ringing)
        answer();
    else
        hangup();
}

} // namespace zadi::app
