import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zadi.Ui
import Zadi.Services

// The "Painel" tab: one lamp per monitored extension (free, ringing, in a call with its running
// time and peer, offline), each one tap from being called, and the list edited in a dialog.
// A clock tick once a second advances the running times; only busy lamps read it.
ScreenPage {
    id: screen

    // The program's clock in milliseconds since 1970, refreshed every second.
    property real now: UiText.now().getTime()
    readonly property int columns: BlfRules.columnsFor(Window.width)

    function openEditor() {
        editor.openWith(SipService.blfExts);
    }
    function save(text) {
        SipService.changeBlfExts(BlfRules.splitExts(text)).then(message => {
            if (message.length > 0)
                Navigator.message(message);
        });
    }

    objectName: "BlfScreen"
    title: "Painel"

    actions: IconButton {
        objectName: "editExtsButton"
        glyph: Icons.edit
        tip: "Editar ramais"
        onClicked: screen.openEditor()
    }

    ClockTimer {
        interval: 1000
        repeat: true
        running: true
        onTriggered: screen.now = UiText.now().getTime()
    }

    BlfLamps {
        id: lamps
        service: SipService
    }

    ColumnLayout {
        objectName: "blfEmpty"
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 420)
        visible: lamps.count === 0
        spacing: 12
        Icon {
            Layout.alignment: Qt.AlignHCenter
            glyph: Icons.gridView
            size: 64
            color: Theme.colors.onSurfaceVariant
        }
        SemanticText {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: "Nenhum ramal monitorado"
            font.pixelSize: 18
            font.weight: Font.DemiBold
            color: Theme.colors.onSurface
            Accessible.role: Accessible.Heading
        }
        Label {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: "Adicione os ramais que você quer acompanhar (livre / tocando / em chamada)."
            color: Theme.colors.onSurfaceVariant
        }
        FilledButton {
            objectName: "addExtsButton"
            Layout.topMargin: 8
            glyph: Icons.add
            text: "Adicionar ramais"
            onClicked: screen.openEditor()
        }
    }

    GridView {
        id: grid
        objectName: "lampGrid"
        // Each cell is a tile and the 12 points after it, so the margins after the last column
        // and row are 16 - 12; whole points, so that the columns always fit.
        readonly property real tileWidth: Math.max(0, cellWidth - 12)
        anchors.fill: parent
        visible: lamps.count > 0
        clip: true
        leftMargin: 16
        rightMargin: 4
        topMargin: 16
        bottomMargin: 4
        cellWidth: Math.floor((width - leftMargin - rightMargin) / screen.columns)
        cellHeight: Math.floor(tileWidth / 2) + 12
        model: lamps
        // Scrolling a large panel moves tiles rather than building new ones.
        reuseItems: true
        keyNavigationEnabled: true
        activeFocusOnTab: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}
        Accessible.role: Accessible.List
        Accessible.name: "Ramais monitorados"
        delegate: BlfTile {
            required ext
            required lampState
            required peer
            required since
            required property int index
            width: grid.tileWidth
            height: grid.cellHeight - 12
            focus: GridView.isCurrentItem
            now: lampState === "busy" && since > 0 ? screen.now : 0
            canCall: SipService.isRegistered
            onCallRequested: ext => SipService.callTarget(ext)
            onClicked: grid.currentIndex = index
        }
    }

    BlfEditDialog {
        id: editor
        parent: Overlay.overlay
        onSaved: text => screen.save(text)
    }
}
