pragma Singleton
import QtQuick

// What the call screen makes of the keys typed on it, and how it names who handed a call over.
QtObject {
    // Who handed this call to us, under the call's status: "" for a call of our own.
    function transferredByText(name) {
        return name ? "Transferida por " + name : "";
    }

    // The key of the DTMF pad that a typed character stands for; "" for none.
    function dtmfOf(text) {
        return /^[0-9*#]$/.test(text) ? text : "";
    }
}
