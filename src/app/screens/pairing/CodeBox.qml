import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zadi.Ui

// The pairing code in large type (a spinner while it is requested, dashes when there is none),
// with "Copiar" to put it on the clipboard.
Rectangle {
    id: box

    property string code: ""
    property bool loading: false
    property bool failed: false
    readonly property bool hasCode: code.length > 0 && !failed
    readonly property string shown: hasCode ? CodeRules.espacado(code) : "——————"

    implicitHeight: content.implicitHeight + 48
    radius: 16
    color: Theme.colors.surfaceContainerHighest
    border.width: 1
    border.color: Theme.colors.outlineVariant

    // A fresh indicator for every request: one whose running flag is switched off and on again
    // at once can stay invisible.
    Loader {
        anchors.centerIn: parent
        active: box.loading
        sourceComponent: BusyIndicator {
            running: true
            Accessible.name: "Pedindo o código"
        }
    }
    ColumnLayout {
        id: content
        visible: !box.loading
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.margins: 16
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8
        TextEdit {
            objectName: "codeText"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            // A code wider than the box breaks onto a second line instead of running off it.
            wrapMode: TextEdit.WrapAnywhere
            text: box.shown
            readOnly: true
            selectByMouse: true
            font.family: "Roboto"
            font.pixelSize: 40
            font.weight: Font.Bold
            font.letterSpacing: 4
            color: Theme.colors.onSurface
            selectionColor: Theme.colors.primary
            selectedTextColor: Theme.colors.onPrimary
            Accessible.role: Accessible.StaticText
            Accessible.name: box.hasCode ? "Código " + box.code.split("").join(" ") : "Sem código"
        }
        TextButton {
            objectName: "copyButton"
            visible: box.hasCode
            Layout.alignment: Qt.AlignHCenter
            glyph: Icons.copy
            glyphSize: 18
            text: "Copiar"
            onClicked: Clipboard.setText(box.code)
        }
    }
}
