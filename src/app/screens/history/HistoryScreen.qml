import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zadi.Ui
import Zadi.Services

// The "Histórico" tab: recorded calls, newest first, each one tap from being called back, and
// the whole list cleared from the title bar.
ScreenPage {
    id: screen

    // The program's clock, read again when the date has changed: "Hoje" becomes a date at
    // midnight, also on a window left open for days.
    property date now: UiText.now()

    objectName: "HistoryScreen"
    title: "Histórico"

    actions: IconButton {
        objectName: "clearHistoryButton"
        visible: screen.calls.count > 0
        glyph: Icons.deleteSweep
        tip: "Limpar histórico"
        onClicked: SipService.clearCallHistory()
    }

    // Changes row by row: a new call is one row more at the top, and the list keeps its scroll
    // position and its current row.
    readonly property CallHistoryList calls: CallHistoryList {
        service: SipService
    }

    ClockTimer {
        interval: 60000
        repeat: true
        running: true
        onTriggered: {
            const today = UiText.now();
            if (today.toDateString() !== screen.now.toDateString())
                screen.now = today;
        }
    }

    ColumnLayout {
        objectName: "historyEmpty"
        anchors.centerIn: parent
        visible: screen.calls.count === 0
        spacing: 12
        Icon {
            Layout.alignment: Qt.AlignHCenter
            glyph: Icons.history
            size: 64
            color: Theme.colors.onSurfaceVariant
        }
        Label {
            text: "Sem chamadas ainda"
            color: Theme.colors.onSurfaceVariant
            font.pixelSize: 16
        }
    }

    ListView {
        id: list
        objectName: "historyList"
        anchors.fill: parent
        visible: screen.calls.count > 0
        clip: true
        model: screen.calls
        keyNavigationEnabled: true
        activeFocusOnTab: true
        ScrollBar.vertical: ScrollBar {}
        Accessible.role: Accessible.List
        Accessible.name: "Chamadas"
        delegate: Column {
            id: item
            required property var entry
            required property int index
            width: list.width
            HistoryRow {
                width: parent.width
                entry: item.entry
                now: screen.now
                canCall: SipService.isRegistered
                focus: item.ListView.isCurrentItem
                onCallRequested: number => SipService.callTarget(number)
            }
            Rectangle {
                visible: item.index < list.count - 1
                x: 72
                width: parent.width - 72
                height: 1
                color: Theme.colors.outlineVariant
            }
        }
    }
}
