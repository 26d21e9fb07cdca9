import QtQuick
import Zadi.Ui
import QtQuick.Layouts

// Bottom navigation bar: one entry per tab (icon and label), the current one marked by a pill.
Rectangle {
    id: bar

    property var entries: []
    property int currentIndex: 0
    signal selected(int index)

    implicitHeight: 80
    color: Theme.colors.surfaceContainer

    RowLayout {
        anchors.fill: parent
        spacing: 0
        Repeater {
            model: bar.entries
            delegate: Item {
                id: entry
                required property var modelData
                required property int index
                readonly property bool current: index === bar.currentIndex
                objectName: "navEntry_" + modelData.screen
                Layout.fillWidth: true
                Layout.fillHeight: true

                Rectangle {
                    id: pill
                    anchors.horizontalCenter: parent.horizontalCenter
                    y: 12
                    width: 64
                    height: 32
                    radius: 16
                    color: entry.current ? Theme.colors.secondaryContainer : "transparent"
                    Icon {
                        anchors.centerIn: parent
                        glyph: entry.modelData.icon
                        color: entry.current ? Theme.colors.onSecondaryContainer : Theme.colors.onSurfaceVariant
                    }
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    anchors.top: pill.bottom
                    anchors.topMargin: 4
                    text: entry.modelData.label
                    font.pixelSize: 12
                    font.weight: entry.current ? Font.DemiBold : Font.Medium
                    color: entry.current ? Theme.colors.onSurface : Theme.colors.onSurfaceVariant
                }
                TapHandler {
                    onTapped: bar.selected(entry.index)
                }
            }
        }
    }
}
