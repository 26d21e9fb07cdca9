pragma Singleton
import QtQuick

// What the call screen makes of the keys typed on it.
QtObject {
    // The key of the DTMF pad that a typed character stands for; "" for none.
    function dtmfOf(text) {
        return /^[0-9*#]$/.test(text) ? text : "";
    }
}
