import QtQuick
import QtQuick.Controls
import Zadi.Ui

// The title bar of a screen: transparent and flat, the title centred, 18 points weight 700.
ToolBar {
    id: bar

    property string title: ""

    background: Item {}
    Label {
        anchors.centerIn: parent
        text: bar.title
        font.pixelSize: Theme.titleSize
        font.weight: Theme.titleWeight
        color: Theme.colors.onSurface
    }
}
