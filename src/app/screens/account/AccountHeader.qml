import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zadi.Ui

// The account screen's header: a large round avatar, the account's name and the registration
// status with its coloured dot.
ColumnLayout {
    id: header

    property string name: ""
    property string status: ""
    // "registered", "connecting" or "error".
    property string statusKind: "error"
    readonly property color tone: statusKind === "registered" ? Tones.green
                                : statusKind === "connecting" ? Tones.orange : Theme.colors.error

    spacing: 8
    Rectangle {
        Layout.alignment: Qt.AlignHCenter
        width: 88
        height: 88
        radius: 44
        color: Theme.colors.primaryContainer
        Icon {
            anchors.centerIn: parent
            glyph: Icons.person
            size: 48
            color: Theme.colors.onPrimaryContainer
        }
    }
    SemanticText {
        objectName: "accountName"
        Layout.fillWidth: true
        horizontalAlignment: Text.AlignHCenter
        text: header.name
        elide: Text.ElideRight
        font.pixelSize: 22
        font.weight: Font.Bold
        color: Theme.colors.onSurface
        Accessible.role: Accessible.StaticText
    }
    Row {
        Layout.alignment: Qt.AlignHCenter
        Layout.maximumWidth: header.width
        spacing: 8
        Accessible.role: Accessible.StaticText
        Accessible.name: header.status
        Rectangle {
            objectName: "statusDot"
            width: 9
            height: 9
            radius: 4.5
            color: header.tone
            anchors.verticalCenter: parent.verticalCenter
        }
        Label {
            objectName: "statusText"
            text: header.status
            font.weight: Font.DemiBold
            color: header.tone
            Accessible.ignored: true
        }
    }
}
