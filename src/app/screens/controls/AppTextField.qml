import QtQuick
import QtQuick.Controls
import Zadi.Ui

// A filled text field without a visible outline: the highest surface container at half opacity,
// corner radius 14, 16 points of padding, and a label that floats up on focus or content.
TextField {
    id: field

    property string label: ""
    property real labelInset: Theme.fieldPadding
    // The hint, shown in the empty field once the label has floated up (at once without label).
    property string hint: ""
    readonly property bool labelFloats: activeFocus || text.length > 0

    padding: Theme.fieldPadding
    topPadding: label.length > 0 ? Theme.fieldPadding + 10 : Theme.fieldPadding
    bottomPadding: label.length > 0 ? Theme.fieldPadding - 6 : Theme.fieldPadding
    font.pixelSize: 16
    color: Theme.colors.onSurface
    selectionColor: Theme.colors.primary
    selectedTextColor: Theme.colors.onPrimary
    placeholderTextColor: Theme.colors.onSurfaceVariant
    placeholderText: label.length === 0 || labelFloats ? hint : ""
    selectByMouse: true
    Accessible.name: label

    background: Rectangle {
        implicitHeight: 56
        radius: Theme.fieldRadius
        color: Qt.alpha(Theme.colors.surfaceContainerHighest, Theme.fieldFillOpacity)
        border.width: field.activeFocus ? 2 : 0
        border.color: Theme.colors.primary
    }

    Label {
        objectName: "fieldLabel"
        visible: field.label.length > 0
        text: field.label
        x: field.labelInset
        y: field.labelFloats ? 6 : (field.height - height) / 2
        font.pixelSize: field.labelFloats ? 12 : 16
        color: field.activeFocus ? Theme.colors.primary : Theme.colors.onSurfaceVariant
        Accessible.ignored: true
        Behavior on y { NumberAnimation { duration: 120 } }
    }
}
