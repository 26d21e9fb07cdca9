import QtQuick
import Zadi.Ui
import QtQuick.Controls

// A screen that so far shows only its title in the themed title bar.
Page {
    id: page

    background: Rectangle { color: Theme.colors.surface }
    header: ToolBar {
        background: Item {}
        Label {
            anchors.centerIn: parent
            text: page.title
            font.pixelSize: Theme.titleSize
            font.weight: Theme.titleWeight
            color: Theme.colors.onSurface
        }
    }
}
