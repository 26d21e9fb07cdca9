import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zadi.Ui

// The primary action button: stretches to the available width, 52 high, corner radius 16,
// label 16 points weight 600 on the primary colour.
Button {
    id: button

    property color fill: Theme.colors.primary
    property color ink: Theme.colors.onPrimary

    Layout.fillWidth: true
    implicitHeight: Theme.filledButtonHeight
    topInset: 0
    bottomInset: 0
    font.pixelSize: Theme.filledButtonLabelSize
    font.weight: Theme.filledButtonLabelWeight

    contentItem: Text {
        text: button.text
        font: button.font
        color: button.enabled ? button.ink : Qt.alpha(Theme.colors.onSurface, 0.38)
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
    background: Rectangle {
        radius: Theme.filledButtonRadius
        color: button.enabled ? button.fill : Qt.alpha(Theme.colors.onSurface, 0.12)
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: button.ink
            opacity: button.down ? 0.12 : button.hovered ? 0.08 : 0
        }
    }
}
