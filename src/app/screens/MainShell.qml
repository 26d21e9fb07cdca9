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

    // Gives the keyboard to what is shown: the call screen, or the shown tab's screen.
    function takeFocus() {
        const page = content.item;
        if (!page)
            return;
        const stack = page.objectName === "CallScreen" ? null : page.children[0];
        const screen = stack ? stack.children[stack.currentIndex] : page;
        if (screen && typeof screen.takeFocus === "function")
            screen.takeFocus();
        else if (screen)
            screen.forceActiveFocus();
    }

    Loader {
        id: content
        anchors.fill: parent
        sourceComponent: shell.callActive ? callPage : tabsPage
        onLoaded: Qt.callLater(shell.takeFocus)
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
                // The panel exists only while its tab does, so that no lamp clock runs hidden.
                Loader {
                    objectName: "blfSlot"
                    active: shell.tabs.some(tab => tab.screen === "blf")
                    sourceComponent: BlfScreen {}
                }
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
