import QtQuick
import QtQuick.Controls
import Zadi.Ui

// A flat text action in the primary colour (or `ink`), with an optional leading icon.
Button {
    id: button

    property color ink: Theme.colors.primary
    property string glyph: ""
    property real glyphSize: 18

    flat: true
    implicitHeight: 40
    topInset: 0
    bottomInset: 0
    leftPadding: 12
    rightPadding: 12
    font.pixelSize: 14
    font.weight: Font.DemiBold
    Accessible.name: text
    // Enter activates the focused button, as Space does; so does a screen reader's press (the
    // toolkit's own press action is shadowed once any accessible property is set).
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()
    Accessible.onPressAction: if (enabled) clicked()

    contentItem: Row {
        spacing: 6
        Icon {
            visible: button.glyph.length > 0
            glyph: button.glyph
            size: button.glyphSize
            color: label.color
            anchors.verticalCenter: parent.verticalCenter
        }
        Label {
            id: label
            text: button.text
            Accessible.ignored: true
            font: button.font
            color: button.enabled ? button.ink : Qt.alpha(Theme.colors.onSurface, 0.38)
            anchors.verticalCenter: parent.verticalCenter
        }
    }
    background: Rectangle {
        implicitHeight: 40
        radius: 20
        color: button.down ? Qt.alpha(button.ink, 0.12) : button.hovered ? Qt.alpha(button.ink, 0.08) : "transparent"
        FocusFrame { shown: button.visualFocus }
    }
}
