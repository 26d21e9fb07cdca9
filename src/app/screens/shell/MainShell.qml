import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zadi.Ui
import Zadi.Services

// The tabbed main screen. A current call replaces the whole shell by the call screen; when it
// ends the tabs are built afresh on the tab that was selected.
Item {
    id: shell

    property bool callActive: false
    property var remoteSettings: ({})
    // The selected tab index; it survives rebuilds and call screens and is never rewritten by
    // the clamping below.
    property int selectedIndex: 0

    // The navigation bar's height; 0 while the call screen replaces the tabs.
    readonly property real bottomBarHeight: !callActive && (content.item as TabsPage)
                                            ? (content.item as TabsPage).barHeight : 0
    readonly property var tabs: TabRules.tabsFor(remoteSettings)
    readonly property int shownIndex: TabRules.clampIndex(selectedIndex, tabs.length)
    // Accounts without a password to sign in with, but those the user put off in this run: the
    // prompt asks for one after the other, never over a call.
    property var passwordsPutOff: []
    readonly property var needingPassword: Array.from(SipService.accounts).filter(a => a.needsPassword && passwordsPutOff.indexOf(a.id) < 0)

    // The history in front of the user: what it shows is seen, missed calls included.
    readonly property bool historyInView: !callActive && tabs[shownIndex].screen === "history"
                                          && Window.window !== null && Window.window.visible
                                          && Window.window.active
    function _markSeen() {
        if (historyInView && SipService.missedCount > 0)
            SipService.markHistorySeen();
    }
    onHistoryInViewChanged: _markSeen()
    Connections {
        target: SipService
        function onHistoryChanged() { Qt.callLater(shell._markSeen) } // qmllint disable type
    }

    function _askPassword() {
        if (callActive) {
            if (passwordPrompt.opened)
                passwordPrompt.putAside();
        } else if (!passwordPrompt.visible && needingPassword.length > 0) {
            passwordPrompt.openFor(needingPassword[0]);
        }
    }
    onNeedingPasswordChanged: Qt.callLater(_askPassword) // qmllint disable type
    onCallActiveChanged: Qt.callLater(_askPassword) // qmllint disable type
    Component.onCompleted: Qt.callLater(_askPassword) // qmllint disable type

    // Gives the keyboard to what is shown: the call screen, or the shown tab's screen.
    function takeFocus() {
        const tabsShown = content.item as TabsPage;
        if (tabsShown)
            tabsShown.takeFocus();
        else if (content.item)
            (content.item as Item).forceActiveFocus();
    }

    Loader {
        id: content
        anchors.fill: parent
        sourceComponent: shell.callActive ? callPage : tabsPage
        onLoaded: Qt.callLater(shell.takeFocus) // qmllint disable type
    }

    Component {
        id: callPage
        CallScreen {}
    }

    PasswordPrompt {
        id: passwordPrompt
        parent: Overlay.overlay
        onDeclined: id => shell.passwordsPutOff = shell.passwordsPutOff.concat([id])
        onClosed: Qt.callLater(shell._askPassword) // qmllint disable type
    }

    Component {
        id: tabsPage
        TabsPage {
            tabs: shell.tabs
            shownIndex: shell.shownIndex
            shownScreen: shell.tabs[shell.shownIndex].screen
            onSelected: index => shell.selectedIndex = index
        }
    }
}
