import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zadi.Ui

// "Teclado": a bottom sheet with the twelve DTMF keys. Each press, and each digit, "*" or "#"
// typed on the keyboard, sends that tone at once; the tones sent while the sheet is open are
// shown above the keys. It stays open until dismissed (Escape, a tap outside).
Popup {
    id: sheet

    property string sent: ""
    signal tone(string key)

    function _send(key) {
        sent += key;
        tone(key);
    }

    objectName: "dtmfSheet"
    parent: Overlay.overlay
    modal: true
    focus: true
    width: parent ? parent.width : 400
    x: 0
    y: parent ? parent.height - height : 0
    padding: 16
    topPadding: 12
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    // The keys take the keyboard as the sheet starts to open, so digits typed at once count.
    onAboutToShow: {
        sent = "";
        keys.forceActiveFocus();
    }

    background: Rectangle {
        color: Theme.colors.surfaceContainerLow
        radius: 28
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: parent.radius
            color: parent.color
        }
        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            y: 10
            width: 32
            height: 4
            radius: 2
            color: Theme.colors.onSurfaceVariant
            opacity: 0.4
        }
    }
    Overlay.modal: Rectangle { color: Qt.alpha(Theme.colors.scrim, 0.32) }

    contentItem: FocusScope {
        id: keys
        focus: true
        implicitHeight: column.implicitHeight
        Accessible.role: Accessible.Dialog
        Accessible.name: "Teclado"
        Keys.onPressed: event => {
            const key = CallRules.dtmfOf(event.text);
            if (key.length === 0 || (event.modifiers & (Qt.ControlModifier | Qt.AltModifier)))
                return;
            sheet._send(key);
            event.accepted = true;
        }
        ColumnLayout {
            id: column
            width: Math.min(300, parent.width)
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 8
            Label {
                objectName: "dtmfSent"
                Layout.fillWidth: true
                Layout.topMargin: 12
                Layout.preferredHeight: 32
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                elide: Text.ElideLeft
                text: sheet.sent
                font.pixelSize: 22
                font.letterSpacing: 2
                color: Theme.colors.onSurface
                Accessible.role: Accessible.StaticText
                Accessible.name: sheet.sent.length > 0 ? "Tons enviados: " + sheet.sent : ""
            }
            GridLayout {
                Layout.fillWidth: true
                columns: 3
                columnSpacing: 8
                rowSpacing: 8
                Repeater {
                    model: ["1", "2", "3", "4", "5", "6", "7", "8", "9", "*", "0", "#"]
                    OutlinedButton {
                        required property string modelData
                        objectName: "dtmf_" + modelData
                        Layout.fillWidth: true
                        implicitHeight: 56
                        radius: 12
                        focusPolicy: Qt.TabFocus
                        text: modelData
                        font.pixelSize: 24
                        font.weight: Font.Normal
                        ink: Theme.colors.onSurface
                        outline: Theme.colors.outlineVariant
                        onClicked: {
                            sheet._send(modelData);
                            keys.forceActiveFocus();
                        }
                    }
                }
            }
        }
    }
}
