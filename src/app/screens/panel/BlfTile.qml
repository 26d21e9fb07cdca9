import QtQuick
import QtQuick.Controls
import Zadi.Ui

// One lamp of the panel: the coloured lamp, the extension, its state (with the running time of
// a call) and the party it talks to, and a telephone icon that is green while calls can be
// placed. A tap, Enter or Space calls the extension, only while `canCall`.
AbstractButton {
    id: tile

    property string ext: ""
    property string lampState: "unknown"
    property string peer: ""
    // Milliseconds since 1970 when the call began; 0 when unknown.
    property real since: 0
    // The panel's clock, read only while a call's time is shown.
    property real now: 0
    property bool canCall: false
    readonly property color lampColour: lampState === "idle" ? Tones.green
                                      : lampState === "ringing" ? Tones.amber
                                      : lampState === "busy" ? Tones.red
                                      : lampState === "offline" ? Tones.offline : Tones.grey
    readonly property string stateLine: BlfRules.stateText(lampState, since, now)
    readonly property bool peerShown: BlfRules.showsPeer(lampState, peer)
    signal callRequested(string ext)

    function _call() {
        if (canCall)
            callRequested(ext);
    }

    objectName: "lampTile"
    focusPolicy: Qt.StrongFocus
    padding: 8
    leftPadding: 14
    rightPadding: 10
    Accessible.role: Accessible.Button
    Accessible.name: BlfRules.spokenName(ext, lampState, stateLine, peer)
    Accessible.description: canCall ? "Toque para ligar" : "Sem registro: não é possível ligar"
    onClicked: _call()
    Keys.onReturnPressed: _call()
    Keys.onEnterPressed: _call()
    Accessible.onPressAction: _call()

    background: Rectangle {
        radius: 16
        color: Qt.alpha(Theme.colors.surfaceContainerHighest, 0.5)
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            visible: tile.canCall && (tile.down || tile.hovered)
            color: Qt.alpha(Theme.colors.onSurface, tile.down ? 0.10 : 0.05)
        }
        FocusFrame { shown: tile.visualFocus; gap: 2 }
    }

    contentItem: Item {
        Rectangle {
            id: glow
            objectName: "lamp"
            width: 24
            height: 24
            radius: 12
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            color: Qt.alpha(tile.lampColour, 0.18)
            Rectangle {
                anchors.centerIn: parent
                width: 20
                height: 20
                radius: 10
                color: Qt.alpha(tile.lampColour, 0.32)
            }
            Rectangle {
                objectName: "lampDot"
                anchors.centerIn: parent
                width: 16
                height: 16
                radius: 8
                color: tile.lampColour
            }
        }
        Column {
            anchors.left: glow.right
            anchors.leftMargin: 10
            anchors.right: phone.left
            anchors.rightMargin: 6
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2
            Text {
                objectName: "extText"
                width: parent.width
                text: tile.ext
                elide: Text.ElideRight
                maximumLineCount: 1
                textFormat: Text.PlainText
                font.pixelSize: 18
                font.weight: Font.Bold
                color: Theme.colors.onSurface
                Accessible.ignored: true
            }
            Text {
                objectName: "stateText"
                width: parent.width
                text: tile.stateLine
                // A narrow tile puts the running time of a call on a second line rather than
                // cutting it off.
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                textFormat: Text.PlainText
                font.pixelSize: 12
                color: Theme.colors.onSurfaceVariant
                Accessible.ignored: true
            }
            Text {
                objectName: "peerText"
                width: parent.width
                visible: tile.peerShown
                text: "↔ " + tile.peer
                elide: Text.ElideRight
                maximumLineCount: 1
                textFormat: Text.PlainText
                font.pixelSize: 12
                font.weight: Font.DemiBold
                color: Theme.colors.onSurface
                Accessible.ignored: true
            }
        }
        Icon {
            id: phone
            objectName: "phoneIcon"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            glyph: Icons.call
            size: 20
            color: tile.canCall ? Tones.green : Theme.colors.onSurfaceVariant
        }
    }
}
