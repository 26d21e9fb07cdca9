import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zadi.Ui

// "Ramais monitorados": the monitored extensions as one text, separated by commas or blanks.
// "Salvar" (or Enter) hands the text back unchanged; "Cancelar", Escape or a tap outside give
// nothing.
AppDialog {
    id: dialog

    signal saved(string text)

    // Opens with the field holding `exts` joined by ", ".
    function openWith(exts) {
        field.text = exts.join(", ");
        open();
    }
    function _save() {
        const text = field.text;
        close();
        saved(text);
    }

    objectName: "blfEditDialog"
    title: "Ramais monitorados"
    width: Math.min(360 + leftPadding + rightPadding, (parent ? parent.width : 400) - 32)
    onOpened: field.forceActiveFocus()
    onClosed: field.text = ""

    contentItem: ColumnLayout {
        spacing: 16
        Label {
            Layout.fillWidth: true
            text: "Separe por vírgula. Ex.: 1001, 1002, 1003"
            wrapMode: Text.WordWrap
            font.pixelSize: 14
            color: Theme.colors.onSurfaceVariant
        }
        AppTextField {
            id: field
            objectName: "blfExtsField"
            Layout.fillWidth: true
            label: "Ramais"
            hint: "1001, 1002, 1003"
            inputMethodHints: Qt.ImhNoPredictiveText
            Keys.onReturnPressed: dialog._save()
            Keys.onEnterPressed: dialog._save()
        }
    }
    buttons: [
        TextButton {
            objectName: "blfEditCancel"
            text: "Cancelar"
            onClicked: dialog.close()
        },
        FilledButton {
            objectName: "blfEditSave"
            Layout.fillWidth: false
            implicitHeight: 40
            radius: 20
            font.pixelSize: 14
            text: "Salvar"
            onClicked: dialog._save()
        }
    ]
}
