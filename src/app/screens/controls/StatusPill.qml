import QtQuick
import QtQuick.Controls
import Zadi.Ui

// A small dot and a status text on the same colour at 12 % opacity.
Rectangle {
    id: pill

    property string text: ""
    property color tone: Theme.colors.error

    implicitWidth: row.implicitWidth + 24
    implicitHeight: 32
    radius: height / 2
    color: Qt.alpha(tone, 0.12)
    Accessible.role: Accessible.StaticText
    Accessible.name: text

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 8
        Rectangle {
            width: 8
            height: 8
            radius: 4
            color: pill.tone
            anchors.verticalCenter: parent.verticalCenter
        }
        Label {
            text: pill.text
            font.pixelSize: 13
            font.weight: Font.DemiBold
            color: pill.tone
            anchors.verticalCenter: parent.verticalCenter
            Accessible.ignored: true
        }
    }
}
