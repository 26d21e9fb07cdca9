import QtQuick
import QtQuick.Controls
import Zadi.Ui
import QtQuick.Layouts

// Bottom navigation bar: one entry per tab (icon and label), the current one marked by a pill.
// Each entry is a page tab for screen readers (any of its actions selects it) and takes the
// keyboard: Tab reaches the selected entry, the arrows select the one beside it, Enter or Space
// select the focused one.
Rectangle {
    id: bar

    property var entries: []
    property int currentIndex: 0
    // Counts shown on entries, by screen name ({history: 2}); read aloud with `badgeTexts`.
    property var badges: ({})
    property var badgeTexts: ({})
    signal selected(int index)

    implicitHeight: 80
    color: Theme.colors.surfaceContainer
    Accessible.role: Accessible.PageTabList
    Accessible.name: "Navegação"

    RowLayout {
        id: row
        anchors.fill: parent
        spacing: 0
        Repeater {
            id: repeater
            model: bar.entries
            delegate: Item {
                id: entry
                required property var modelData
                required property int index
                readonly property bool current: index === bar.currentIndex
                readonly property int badge: bar.badges[modelData.screen] || 0
                objectName: "navEntry_" + modelData.screen
                Layout.fillWidth: true
                Layout.fillHeight: true
                // Tab reaches the bar on the selected entry; the arrows move along it.
                activeFocusOnTab: current
                Accessible.role: Accessible.PageTab
                Accessible.name: modelData.label
                Accessible.selectable: true
                Accessible.selected: current
                Accessible.description: badge > 0 && bar.badgeTexts[modelData.screen]
                                        ? bar.badgeTexts[modelData.screen](badge) : ""
                Accessible.focusable: true
                Accessible.onPressAction: bar.selected(index)
                Accessible.onToggleAction: bar.selected(index)
                // Selection follows focus, so a screen reader's first action on a tab
                // ("SetFocus") selects it as its press does, and so do the arrows.
                onActiveFocusChanged: if (activeFocus && !current) bar.selected(index)
                Keys.onPressed: event => {
                    if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
                        bar.selected(index);
                    } else if (event.key === Qt.Key_Left || event.key === Qt.Key_Right) {
                        const next = index + (event.key === Qt.Key_Left ? -1 : 1);
                        if (next >= 0 && next < repeater.count)
                            repeater.itemAt(next).forceActiveFocus(Qt.TabFocusReason);
                    } else {
                        return;
                    }
                    event.accepted = true;
                }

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
                        glyph: Icons[entry.modelData.icon]
                        color: entry.current ? Theme.colors.onSecondaryContainer : Theme.colors.onSurfaceVariant
                    }
                    FocusFrame { shown: entry.activeFocus }
                    CountBadge {
                        objectName: "navBadge_" + entry.modelData.screen
                        count: entry.badge
                        x: parent.width / 2 + 4
                        y: -2
                    }
                }
                Label {
                    anchors.horizontalCenter: parent.horizontalCenter
                    anchors.top: pill.bottom
                    anchors.topMargin: 4
                    text: entry.modelData.label
                    font.pixelSize: 12
                    font.weight: entry.current ? Font.DemiBold : Font.Medium
                    color: entry.current ? Theme.colors.onSurface : Theme.colors.onSurfaceVariant
                    Accessible.ignored: true
                }
                TapHandler {
                    onTapped: bar.selected(entry.index)
                }
            }
        }
    }
}
