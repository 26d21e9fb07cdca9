#pragma once
// The current call as the desktop's buttons see it (a headset's button through the media player
// interface, the keyboard's phone keys): what state it is in, and the few things such a button
// does to it. The telephony service gives the real ones (callControlsOf); tests their own.

#include <QString>

#include <functional>

namespace zadi::app {

struct CallView {
    bool exists = false;
    // An incoming call that has not been answered yet.
    bool ringing = false;
    bool connected = false;
    bool held = false;
    bool muted = false;
    // Who is on the other end: a name when known, else the number.
    QString party;
    QString number;
};

struct CallControls {
    std::function<CallView()> view;
    std::function<void()> answer;
    // Rejects a ringing call, cancels one being placed, ends an established one.
    std::function<void()> hangup;
    std::function<void()> hold;
    std::function<void()> unhold;
    std::function<void()> toggleMute;
    // Brings the window to the front.
    std::function<void()> raise;

    // One button for everything: answers a ringing call, ends any other.
    void answerOrHangup() const;
};

} // namespace zadi::app
