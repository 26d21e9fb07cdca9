import QtQuick
import QtQuick.Layouts
import Zadi.Ui
import Zadi.Services

// The main shell's tabs: the screen of the tab shown above the navigation bar. Every tab's
// screen stays built while the page exists, so each keeps its state across tab changes.
ColumnLayout {
    id: page

    // The tabs of the bar (TabRules.tabsFor), the one shown and its screen.
    property var tabs: []
    property int shownIndex: 0
    property string shownScreen: "dialer"
    readonly property real barHeight: navigationBar.height
    signal selected(int index)

    // Gives the keyboard to the shown tab's screen.
    function takeFocus() {
        const screen = tabStack.children[tabStack.currentIndex];
        const dialer = screen as DialerScreen;
        if (dialer)
            dialer.takeFocus();
        else if (screen)
            screen.forceActiveFocus();
    }

    spacing: 0
    StackLayout {
        id: tabStack
        objectName: "tabStack"
        Layout.fillWidth: true
        Layout.fillHeight: true
        currentIndex: TabRules.screens.indexOf(page.shownScreen)
        DialerScreen {}
        // The panel exists only while its tab does, so that no lamp clock runs hidden.
        Loader {
            objectName: "blfSlot"
            active: page.tabs.some(tab => tab.screen === "blf")
            sourceComponent: BlfScreen {}
        }
        InAppContactsScreen {}
        HistoryScreen {}
        AccountScreen {}
    }
    NavigationBar {
        id: navigationBar
        objectName: "navigationBar"
        Layout.fillWidth: true
        entries: page.tabs
        currentIndex: page.shownIndex
        badges: ({history: SipService.missedCount})
        badgeTexts: ({history: n => n === 1 ? "1 chamada perdida" : n + " chamadas perdidas"})
        onSelected: index => page.selected(index)
    }
}
