import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zadi.Ui

// A modal dialog in the theme: rounded surface, title, content and actions at the bottom end
// ("Cancelar" first). Escape and a tap outside close it like "Cancelar".
Dialog {
    id: dialog

    // The action buttons, in order (TextButton, FilledButton, ...).
    property alias buttons: buttonRow.data

    modal: true
    focus: true
    anchors.centerIn: Overlay.overlay
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    padding: 24
    topPadding: 16
    width: Math.min(implicitWidth, (parent ? parent.width : 400) - 32)

    background: Rectangle {
        radius: 28
        color: Theme.colors.surfaceContainerHigh
    }
    header: SemanticText {
        visible: dialog.title.length > 0
        text: dialog.title
        padding: 24
        bottomPadding: 0
        wrapMode: Text.WordWrap
        font.pixelSize: 22
        font.weight: Font.Normal
        color: Theme.colors.onSurface
        Accessible.role: Accessible.Heading
    }
    footer: Item {
        implicitHeight: buttonRow.implicitHeight + 24
        implicitWidth: buttonRow.implicitWidth + 48
        RowLayout {
            id: buttonRow
            anchors.right: parent.right
            anchors.rightMargin: 24
            anchors.top: parent.top
            spacing: 8
        }
    }
    Overlay.modal: Rectangle { color: Qt.alpha(Theme.colors.scrim, 0.32) }
}
