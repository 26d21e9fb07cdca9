import QtQuick
import Zadi.Ui

// One icon from the bundled Material icon font; decoration only for screen readers.
Text {
    property alias glyph: icon.text
    property real size: 24

    id: icon
    font.family: Icons.family
    font.pixelSize: size
    color: Theme.colors.onSurface
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    Accessible.ignored: true
}
