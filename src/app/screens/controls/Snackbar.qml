import QtQuick
import QtQuick.Controls
import Zadi.Ui

// A short message for four seconds at the bottom of the window, above the navigation bar when
// one is shown (`bottomClearance`), so that the bar stays within reach; or at its top while
// `atTop` (the call screen keeps its hang-up button at the bottom). A leading "Exception: " in
// the error text is not shown.
Popup {
    id: snackbar

    property string message: ""
    property real bottomClearance: 0
    property bool atTop: false

    function show(text) {
        message = String(text).replace(/^Exception: /, "");
        open();
        hideTimer.restart();
    }

    x: 16
    y: atTop || !parent ? 16 : parent.height - height - 16 - bottomClearance
    width: parent ? parent.width - 32 : 300
    padding: 14
    closePolicy: Popup.NoAutoClose
    background: Rectangle {
        radius: 8
        color: Theme.colors.inverseSurface
    }
    contentItem: SemanticText {
        text: snackbar.message
        wrapMode: Text.WordWrap
        font.pixelSize: 14
        color: Theme.colors.inverseOnSurface
        Accessible.role: Accessible.AlertMessage
        Accessible.name: text
    }
    ClockTimer {
        id: hideTimer
        interval: Theme.snackbarMs
        onTriggered: snackbar.close()
    }
}
