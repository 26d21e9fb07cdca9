pragma Singleton
import QtQuick

// How the pairing code is shown.
QtObject {
    // A six-character code as two groups of three; any other length as it comes.
    function espacado(code) {
        return code.length === 6 ? code.substring(0, 3) + " " + code.substring(3) : code;
    }
}
