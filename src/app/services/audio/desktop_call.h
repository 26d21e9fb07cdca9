#pragma once
// Makes an incoming call noticeable on the desktop: brings the program's window to the front
// and rings, through the native ringtone on the ringer device or, when that cannot play, a
// looping player on the default output. Static operations; configured once at start-up.

#include "platform/window_manager.h"

#include <QCoro/QCoroTask>

namespace zadi::app {

class AudioDevices;
class FallbackPlayer;

class DesktopCall {
public:
    struct Settings {
        platform::WindowManager* windowManager = nullptr; // null: no window control
        AudioDevices* audio = nullptr;                    // null: AudioDevices::instance()
        FallbackPlayer* player = nullptr;                 // null: no fallback ringtone
    };
    // Installs the collaborators and forgets all state (start-up and tests).
    static void configure(Settings settings);

    // Prepares window control; a failure leaves the program without it.
    static QCoro::Task<void> initWindow();
    // Announces an incoming call once: raises the window and starts ringing. Never fails.
    static QCoro::Task<void> onIncoming();
    // Ends the announcement: nothing rings afterwards, also when it comes while onIncoming is
    // still starting a ringtone. Never fails.
    static QCoro::Task<void> stop();
    // Whether an incoming call is being announced.
    static bool ringing();
};

} // namespace zadi::app
