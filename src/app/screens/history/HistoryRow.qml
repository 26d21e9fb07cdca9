import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zadi.Ui

// One call of the history: its kind as a coloured badge, the name, when and how long, and a
// call button; the whole row calls back while the phone is registered. It takes the keyboard
// (and is read out) whether or not the phone can call.
ItemDelegate {
    id: row

    property var entry: ({})
    property date now: new Date()
    property bool canCall: false
    readonly property string kind: HistoryRules.kind(entry)
    readonly property color tone: kind === "outgoing" ? Theme.colors.primary
                                : kind === "incoming" ? Tones.green : Theme.colors.error
    readonly property string subtitle: HistoryRules.subtitle(entry, now)
    signal callRequested(string number)

    function _call() {
        if (canCall)
            callRequested(entry.number);
    }

    objectName: "historyRow"
    padding: 0
    leftPadding: 16
    rightPadding: 8
    implicitHeight: 72
    Accessible.name: entry.label + ", " + HistoryRules.kindWords[kind] + ", " + subtitle
    onClicked: _call()
    Keys.onReturnPressed: _call()
    Keys.onEnterPressed: _call()
    Accessible.onPressAction: _call()

    contentItem: RowLayout {
        spacing: 16
        Rectangle {
            objectName: "kindBadge"
            width: 40
            height: 40
            radius: 20
            color: Qt.alpha(row.tone, 0.15)
            Icon {
                anchors.centerIn: parent
                size: 20
                glyph: row.kind === "outgoing" ? Icons.callMade : row.kind === "incoming" ? Icons.callReceived : Icons.callMissed
                color: row.tone
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Label {
                objectName: "title"
                Layout.fillWidth: true
                text: row.entry.label
                elide: Text.ElideRight
                font.pixelSize: 16
                font.weight: Font.DemiBold
                color: row.kind === "missed" ? Theme.colors.error : Theme.colors.onSurface
            }
            Label {
                Layout.fillWidth: true
                text: row.subtitle
                elide: Text.ElideRight
                font.pixelSize: 13
                color: Theme.colors.onSurfaceVariant
            }
        }
        IconButton {
            objectName: "recordingButton"
            visible: !!row.entry.recording
            glyph: Icons.play
            tip: "Ouvir gravação"
            onClicked: Qt.openUrlExternally(HistoryRules.fileUrl(row.entry.recording))
        }
        IconButton {
            objectName: "redialButton"
            glyph: Icons.call
            tip: "Ligar para " + row.entry.label
            ink: Tones.green
            enabled: row.canCall
            onClicked: row.callRequested(row.entry.number)
        }
    }
    background: Rectangle {
        color: row.down && row.canCall ? Qt.alpha(Theme.colors.onSurface, 0.10) : row.canCall && row.hovered ? Qt.alpha(Theme.colors.onSurface, 0.05) : "transparent"
        FocusFrame { shown: row.activeFocus; gap: -2; radius: 8 }
    }
}
