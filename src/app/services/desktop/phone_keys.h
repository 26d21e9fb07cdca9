#pragma once
// The keyboard's phone keys while the program's window has the focus: the phone and call keys
// (XF86Phone and the like) answer a ringing call or end the current one, the hang-up key ends
// it, the microphone key mutes it. Without a call the keys pass on untouched.

#include "app/services/desktop/call_controls.h"

#include <QObject>

namespace zadi::app {

class PhoneKeys : public QObject {
    Q_OBJECT
public:
    explicit PhoneKeys(CallControls controls, QObject* parent = nullptr);

    // Handles one key; true when it was a phone key that acted on a call.
    bool press(int key);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CallControls controls_;
};

} // namespace zadi::app
