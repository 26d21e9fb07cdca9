import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zadi.Ui

// A question before an action that cannot be taken back: "Cancelar" first, the action second.
// Closing it any other way answers no.
AppDialog {
    id: dialog

    property string text: ""
    property string actionText: ""
    // The action as a filled button on the error colour, else a text button.
    property bool destructive: false
    property bool _yes: false
    signal answered(bool yes)

    width: Math.max(240, Math.min(400, (parent ? parent.width : 400) - 32))
    onAboutToShow: _yes = false
    onClosed: answered(_yes)

    // Taken from the message once it has been laid out, not bound to it: the message's height
    // follows the dialog's width, and a binding would loop through the dialog's own size.
    property real _messageHeight: 0
    contentHeight: _messageHeight
    function _takeMessageHeight() {
        _messageHeight = message.implicitHeight;
    }
    contentItem: FocusScope {
        Accessible.role: Accessible.Dialog
        Accessible.name: dialog.title
        Label {
            id: message
            anchors.left: parent.left
            anchors.right: parent.right
            text: dialog.text
            wrapMode: Text.WordWrap
            color: Theme.colors.onSurfaceVariant
            font.pixelSize: 14
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            onImplicitHeightChanged: Qt.callLater(dialog._takeMessageHeight) // qmllint disable type
            Component.onCompleted: dialog._takeMessageHeight()
        }
    }
    buttons: [
        TextButton {
            objectName: "cancelButton"
            text: "Cancelar"
            onClicked: dialog.close()
        },
        TextButton {
            objectName: "confirmButton"
            visible: !dialog.destructive
            text: dialog.actionText
            onClicked: { dialog._yes = true; dialog.close(); }
        },
        FilledButton {
            objectName: "confirmDestructiveButton"
            visible: dialog.destructive
            Layout.fillWidth: false
            implicitHeight: 40
            fill: Theme.colors.error
            ink: Theme.colors.onError
            text: dialog.actionText
            onClicked: { dialog._yes = true; dialog.close(); }
        }
    ]
}
