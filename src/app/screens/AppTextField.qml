import QtQuick
import QtQuick.Controls
import Zadi.Ui

// A filled text field without a visible outline: the highest surface container at half opacity,
// corner radius 14, 16 points of padding, and a label that floats up on focus or content.
TextField {
    id: field

    property string label: ""
    readonly property bool labelFloats: activeFocus || text.length > 0

    padding: Theme.fieldPadding
    topPadding: label.length > 0 ? Theme.fieldPadding + 10 : Theme.fieldPadding
    font.pixelSize: 16
    color: Theme.colors.onSurface
    selectionColor: Theme.colors.primary
    selectedTextColor: Theme.colors.onPrimary
    placeholderTextColor: Theme.colors.onSurfaceVariant

    background: Rectangle {
        implicitHeight: 56
        radius: Theme.fieldRadius
        color: Qt.alpha(Theme.colors.surfaceContainerHighest, Theme.fieldFillOpacity)
    }

    Text {
        objectName: "fieldLabel"
        visible: field.label.length > 0
        text: field.label
        x: Theme.fieldPadding
        y: field.labelFloats ? 8 : (field.height - height) / 2
        font.pixelSize: field.labelFloats ? 12 : 16
        color: field.activeFocus ? Theme.colors.primary : Theme.colors.onSurfaceVariant
        Behavior on y { NumberAnimation { duration: 120 } }
    }
}
