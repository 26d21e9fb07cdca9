import QtQuick
import Zadi.Ui

// The visible keyboard focus around a control: a ring in the primary colour, shown while `shown`.
Rectangle {
    property bool shown: false
    property real gap: 3

    anchors.fill: parent
    anchors.margins: -gap
    // Around its parent's corners when it is a rectangle.
    radius: (parent as Rectangle) ? (parent as Rectangle).radius + gap : gap
    color: "transparent"
    border.width: 2
    border.color: Theme.colors.primary
    visible: shown
}
