import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zadi.Ui

// "Transferir chamada": the destination, then "Assistida (falar antes)" (mode "att") or "Cega
// (passar direto)" (mode "blind"); "Cancelar", Escape or a tap outside give nothing. Enter in
// the field chooses the attended transfer.
AppDialog {
    id: dialog

    signal chosen(string mode, string target)

    function openEmpty() {
        target.text = "";
        open();
    }
    function _choose(mode) {
        const value = target.text.trim();
        close();
        chosen(mode, value);
    }

    objectName: "transferDialog"
    title: "Transferir chamada"
    width: Math.min(320 + leftPadding + rightPadding, (parent ? parent.width : 400) - 32)
    onOpened: target.forceActiveFocus()
    onClosed: target.text = ""

    contentItem: ColumnLayout {
        spacing: 0
        AppTextField {
            id: target
            objectName: "transferTarget"
            Layout.fillWidth: true
            label: "Número / Ramal de destino"
            hint: "ex.: 1001"
            inputMethodHints: Qt.ImhDialableCharactersOnly
            Keys.onReturnPressed: dialog._choose("att")
            Keys.onEnterPressed: dialog._choose("att")
        }
        FilledButton {
            objectName: "attendedButton"
            Layout.topMargin: 20
            implicitHeight: 48
            fill: Theme.colors.secondaryContainer
            ink: Theme.colors.onSecondaryContainer
            glyph: Icons.agent
            text: "Assistida (falar antes)"
            onClicked: dialog._choose("att")
        }
        OutlinedButton {
            objectName: "blindButton"
            Layout.topMargin: 10
            Layout.fillWidth: true
            implicitHeight: 48
            glyph: Icons.phoneForwarded
            text: "Cega (passar direto)"
            onClicked: dialog._choose("blind")
        }
    }
    buttons: [
        TextButton {
            objectName: "transferCancel"
            text: "Cancelar"
            onClicked: dialog.close()
        }
    ]
}
