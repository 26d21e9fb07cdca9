import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The tabbed main screen. A current call replaces the whole shell by the call screen; when it
// ends the tabs are built afresh on the tab that was selected.
Item {
    id: shell

    property bool callActive: false
    property var remoteSettings: ({})
    // The selected tab index; it survives rebuilds and call screens and is never rewritten by
    // the clamping below.
    property int selectedIndex: 0

    readonly property var tabs: TabRules.tabsFor(remoteSettings)
    readonly property int shownIndex: TabRules.clampIndex(selectedIndex, tabs.length)

    Loader {
        id: content
        anchors.fill: parent
        sourceComponent: shell.callActive ? callPage : tabsPage
    }

    Component {
        id: callPage
        CallScreen {}
    }

    Component {
        id: tabsPage
        ColumnLayout {
            spacing: 0
            StackLayout {
                objectName: "tabStack"
                Layout.fillWidth: true
                Layout.fillHeight: true
                currentIndex: TabRules.screens.indexOf(shell.tabs[shell.shownIndex].screen)
                DialerScreen {}
                BlfScreen {}
                InAppContactsScreen {}
                HistoryScreen {}
                AccountScreen {}
            }
            NavigationBar {
                objectName: "navigationBar"
                Layout.fillWidth: true
                entries: shell.tabs
                currentIndex: shell.shownIndex
                onSelected: index => shell.selectedIndex = index
            }
        }
    }
}
