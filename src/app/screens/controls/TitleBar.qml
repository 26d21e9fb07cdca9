import QtQuick
import QtQuick.Controls
import Zadi.Ui

// The title bar of a screen: transparent and flat, the title centred, 18 points weight 700; a
// back button when the screen was opened on top of another, and the screen's actions at the end.
ToolBar {
    id: bar

    property string title: ""
    property bool backVisible: false
    property bool backEnabled: true
    // The actions at the end of the bar (IconButtons).
    default property alias actions: actionRow.data
    signal back()

    implicitHeight: 56
    background: Item {}

    IconButton {
        objectName: "backButton"
        anchors.left: parent.left
        anchors.leftMargin: 4
        anchors.verticalCenter: parent.verticalCenter
        visible: bar.backVisible
        enabled: bar.backEnabled
        glyph: Icons.arrowBack
        tip: "Voltar"
        ink: Theme.colors.onSurface
        onClicked: bar.back()
    }
    SemanticText {
        anchors.centerIn: parent
        width: Math.min(implicitWidth, parent.width - 2 * Math.max(actionRow.width, 56) - 16)
        text: bar.title
        elide: Text.ElideRight
        font.pixelSize: Theme.titleSize
        font.weight: Theme.titleWeight
        color: Theme.colors.onSurface
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
    Row {
        id: actionRow
        anchors.right: parent.right
        anchors.rightMargin: 4
        anchors.verticalCenter: parent.verticalCenter
    }
}
