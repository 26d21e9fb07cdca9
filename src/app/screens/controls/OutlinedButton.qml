import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zadi.Ui

// A secondary action: a thin outline, label and optional leading icon in the primary colour
// (or `ink`), 52 high and corner radius 16 unless told otherwise.
Button {
    id: button

    property color ink: Theme.colors.primary
    property color outline: Theme.colors.outline
    property string glyph: ""
    property real radius: 16

    implicitHeight: 52
    topInset: 0
    bottomInset: 0
    leftPadding: 16
    rightPadding: 16
    font.pixelSize: 16
    font.weight: Font.DemiBold
    Accessible.name: text
    // Enter activates the focused button, as Space does; so does a screen reader's press (the
    // toolkit's own press action is shadowed once any accessible property is set).
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()
    Accessible.onPressAction: if (enabled) clicked()

    contentItem: Item {
        // From the label's own width: the shown width follows the button's, never the reverse.
        implicitWidth: label.implicitWidth + (button.glyph.length > 0 ? 28 : 0)
        implicitHeight: row.implicitHeight
        Row {
            id: row
            anchors.centerIn: parent
            spacing: 8
            Icon {
                visible: button.glyph.length > 0
                glyph: button.glyph
                size: 20
                color: label.color
                anchors.verticalCenter: parent.verticalCenter
            }
            Label {
                id: label
                text: button.text
                Accessible.ignored: true
                font: button.font
                color: button.enabled ? button.ink : Qt.alpha(Theme.colors.onSurface, 0.38)
                elide: Text.ElideRight
                width: Math.min(implicitWidth, button.availableWidth - (button.glyph.length > 0 ? 28 : 0))
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }
    background: Rectangle {
        radius: button.radius
        color: button.down ? Qt.alpha(button.ink, 0.12) : button.hovered ? Qt.alpha(button.ink, 0.08) : "transparent"
        border.width: 1
        border.color: button.enabled ? button.outline : Qt.alpha(Theme.colors.onSurface, 0.12)
        FocusFrame { shown: button.visualFocus }
    }
}
