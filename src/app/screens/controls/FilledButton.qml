import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Controls.Material
import Zadi.Ui

// The primary action button: stretches to the available width, 52 high, corner radius 16,
// label 16 points weight 600 on the primary colour; an optional leading icon, and a small
// progress indicator in place of the label while `busy`.
Button {
    id: button

    property color fill: Theme.colors.primary
    property color ink: Theme.colors.onPrimary
    property string glyph: ""
    property bool busy: false
    property real radius: Theme.filledButtonRadius

    Layout.fillWidth: true
    implicitHeight: Theme.filledButtonHeight
    topInset: 0
    bottomInset: 0
    leftPadding: 20
    rightPadding: 20
    font.pixelSize: Theme.filledButtonLabelSize
    font.weight: Theme.filledButtonLabelWeight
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
            visible: !button.busy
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
        BusyIndicator {
            anchors.centerIn: parent
            width: 22
            height: 22
            padding: 0
            visible: button.busy
            running: button.busy
            Accessible.ignored: true
            Material.accent: Theme.colors.onSurface
        }
    }
    background: Rectangle {
        radius: button.radius
        color: button.enabled && !button.busy ? button.fill : Qt.alpha(Theme.colors.onSurface, 0.12)
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: button.ink
            opacity: button.down ? 0.12 : button.hovered ? 0.08 : 0
        }
        FocusFrame { shown: button.visualFocus }
    }
}
