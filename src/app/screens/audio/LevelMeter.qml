import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zadi.Ui

// The microphone's level while its test runs: a bar 10 high filled to the level (0 to 1) and
// the hint under it.
ColumnLayout {
    id: meter

    property real level: 0
    readonly property real fill: AudioRules.levelFill(level)

    spacing: 6
    Rectangle {
        objectName: "levelBar"
        Layout.fillWidth: true
        implicitHeight: 10
        radius: 5
        color: Theme.colors.surfaceContainerHighest
        Accessible.role: Accessible.ProgressBar
        Accessible.name: "Nível do microfone"
        Accessible.description: Math.round(meter.fill * 100) + "%"
        Rectangle {
            objectName: "levelFill"
            width: parent.width * meter.fill
            height: parent.height
            radius: parent.radius
            color: Theme.colors.primary
        }
    }
    Label {
        Layout.fillWidth: true
        text: "Fale algo: a barra tem que mexer."
        wrapMode: Text.WordWrap
        font.pixelSize: 12
        color: Theme.colors.onSurfaceVariant
    }
}
