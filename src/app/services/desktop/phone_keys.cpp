/*
 * Turns key presses into call actions. `eventFilter` passes a fresh key press to `press`, which
 * acts only while a call exists; a press that acted is swallowed, and other events go to the base
 * class.
 */
#include "app/services/desktop/phone_keys.h"

#include <QKeyEvent>

namespace zadi::app {

PhoneKeys::PhoneKeys(CallControls controls, QObject* parent)
    : QObject(parent)
    , controls_(std::move(controls)) {}

bool PhoneKeys::press(int key) {
    if (!controls_.view().exists)
        return false;
    switch (key) {
    case Qt::Key_Phone:
    case Qt::Key_Call:
    case Qt::Key_ToggleCallHangup:
    case Qt::Key_MediaTogglePlayPause:
        controls_.answerOrHangup();
        return true;
    case Qt::Key_Hangup:
        controls_.hangup();
        return true;
    case Qt::Key_MicMute:
        controls_.toggleMute();
        return true;
    default:
        return false;
    }
}

bool PhoneKeys::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // A held key repeats: without this check one long press could answer a call and then end
        // it.
        if (!key->isAutoRepeat() && press(key->key()))
            return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace zadi::app
