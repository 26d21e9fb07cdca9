import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zadi.Ui

// The warning that the system has muted the microphone, with the action that unmutes it.
Rectangle {
    id: strip

    signal unmuteRequested()

    implicitHeight: row.implicitHeight + 16
    radius: 12
    color: Theme.colors.errorContainer
    Accessible.role: Accessible.AlertMessage
    Accessible.name: message.text

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 4
        anchors.topMargin: 8
        anchors.bottomMargin: 8
        spacing: 10
        Icon {
            glyph: Icons.micOff
            size: 22
            color: Theme.colors.onErrorContainer
        }
        Label {
            id: message
            Layout.fillWidth: true
            text: "Este microfone está mudo no sistema: ninguém vai te ouvir."
            wrapMode: Text.WordWrap
            font.pixelSize: 13
            color: Theme.colors.onErrorContainer
            Accessible.ignored: true
        }
        TextButton {
            objectName: "unmuteButton"
            text: "Ativar"
            ink: Theme.colors.onErrorContainer
            onClicked: strip.unmuteRequested()
        }
    }
}
