import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zadi.Ui

// A labelled form field with its icon in front, autocorrection off, and the error text of its
// rule under it. The rule runs only through validate(), never while typing.
ColumnLayout {
    id: field

    property alias label: input.label
    property alias text: input.text
    property alias hint: input.hint
    property alias echoMode: input.echoMode
    property alias inputMethodHints: input.inputMethodHints
    property alias input: input
    property string glyph: ""
    property bool required: true
    property string requiredText: "Obrigatório"
    property string error: ""
    // A trailing control (an eye button).
    property alias trailing: trailingSlot.data

    function validate() {
        error = required && text.trim().length === 0 ? requiredText : "";
        return error.length === 0;
    }

    spacing: 4
    AppTextField {
        id: input
        Layout.fillWidth: true
        leftPadding: field.glyph.length > 0 ? 48 : Theme.fieldPadding
        rightPadding: trailingSlot.children.length > 0 ? 52 : Theme.fieldPadding
        inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
        labelInset: leftPadding
        Accessible.name: field.label
        Accessible.description: field.error
        Icon {
            visible: field.glyph.length > 0
            glyph: field.glyph
            size: 22
            color: field.error.length > 0 ? Theme.colors.error : Theme.colors.onSurfaceVariant
            anchors.left: parent.left
            anchors.leftMargin: 14
            anchors.verticalCenter: parent.verticalCenter
        }
        Item {
            id: trailingSlot
            width: childrenRect.width
            height: parent.height
            anchors.right: parent.right
            anchors.rightMargin: 4
        }
    }
    SemanticText {
        objectName: "fieldError"
        visible: field.error.length > 0
        text: field.error
        leftPadding: 16
        font.pixelSize: 12
        color: Theme.colors.error
        Accessible.role: Accessible.AlertMessage
        Accessible.name: text
    }
}
