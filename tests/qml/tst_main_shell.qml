import QtQuick
import QtTest
import Zadi.Ui
import Zadi.Services
import Zadi.Stage

TestCase {
    id: testCase
    name: "MainShell"
    when: windowShown
    visible: true
    width: 420
    height: 760

    Component {
        id: shellComponent
        MainShell {
            width: 420
            height: 760
        }
    }

    function makeShell(properties) {
        const shell = createTemporaryObject(shellComponent, testCase, properties || {});
        verify(shell);
        return shell;
    }

    function barLabels(shell) {
        return shell.tabs.map(tab => tab.label);
    }

    function shownScreen(shell) {
        const stack = findChild(shell, "tabStack");
        verify(stack, "tab stack present");
        const child = stack.children[stack.currentIndex];
        return child.item || child;
    }

    function test_panelHiddenOnlyByBooleanFalse_data() {
        const all = ["Discador", "Painel", "Contatos", "Histórico", "Conta"];
        const noPanel = ["Discador", "Contatos", "Histórico", "Conta"];
        return [
            { tag: "no settings", settings: ({}), labels: all },
            { tag: "boolean false", settings: ({ blf_enabled: false }), labels: noPanel },
            { tag: "boolean true", settings: ({ blf_enabled: true }), labels: all },
            { tag: "text false", settings: ({ blf_enabled: "false" }), labels: all },
            { tag: "null", settings: ({ blf_enabled: null }), labels: all },
            { tag: "zero", settings: ({ blf_enabled: 0 }), labels: all }
        ];
    }

    function test_panelHiddenOnlyByBooleanFalse(data) {
        const shell = makeShell({ remoteSettings: data.settings });
        compare(barLabels(shell), data.labels);
        const bar = findChild(shell, "navigationBar");
        compare(bar.entries.length, data.labels.length);
    }

    // A panel switched off by the central server is not built at all, and comes back with its tab.
    function test_panelExistsOnlyWithItsTab() {
        const shell = makeShell({ remoteSettings: { blf_enabled: false } });
        verify(!findChild(shell, "BlfScreen"), "no panel behind a hidden tab");
        shell.remoteSettings = {};
        tryVerify(() => findChild(shell, "BlfScreen") !== null);
        shell.selectedIndex = 1;
        compare(shownScreen(shell).objectName, "BlfScreen");
    }

    function test_opensOnDialer() {
        const shell = makeShell();
        compare(shell.shownIndex, 0);
        compare(shownScreen(shell).objectName, "DialerScreen");
    }

    function test_indexClampedWhenThePanelDisappears_data() {
        return [
            { tag: "Conta selected", selected: 4, shownAfter: "AccountScreen", shownBack: "AccountScreen" },
            { tag: "Histórico selected", selected: 3, shownAfter: "AccountScreen", shownBack: "HistoryScreen" }
        ];
    }

    function test_indexClampedWhenThePanelDisappears(data) {
        const shell = makeShell({ selectedIndex: data.selected });
        shell.remoteSettings = { blf_enabled: false };
        compare(shell.shownIndex, 3);
        compare(shownScreen(shell).objectName, data.shownAfter);
        compare(shell.selectedIndex, data.selected, "the stored index is not rewritten");
        shell.remoteSettings = {};
        compare(shownScreen(shell).objectName, data.shownBack);
    }

    function test_selectingAnEntryShowsItsScreenAndKeepsTheOthersAlive() {
        const shell = makeShell();
        const dialer = shownScreen(shell);
        const historyEntry = findChild(shell, "navEntry_history");
        waitForRendering(shell);
        mouseClick(historyEntry);
        compare(shell.selectedIndex, 3);
        compare(shownScreen(shell).objectName, "HistoryScreen");
        verify(!dialer.visible);
        mouseClick(findChild(shell, "navEntry_dialer"));
        verify(shownScreen(shell) === dialer, "the dialer kept its state while hidden");
    }

    // Selection follows the focus on the bar: the arrows, and a screen reader giving a tab the
    // focus, select it; Tab enters the bar on the selected entry only.
    function test_focusOnAnEntrySelectsIt() {
        const shell = makeShell({ selectedIndex: 2 });
        waitForRendering(shell);
        verify(!findChild(shell, "navEntry_dialer").activeFocusOnTab);
        const contacts = findChild(shell, "navEntry_contacts");
        verify(contacts.activeFocusOnTab);
        contacts.forceActiveFocus(Qt.TabFocusReason);
        keyClick(Qt.Key_Right);
        compare(shell.selectedIndex, 3);
        compare(shownScreen(shell).objectName, "HistoryScreen");
        findChild(shell, "navEntry_dialer").forceActiveFocus();
        compare(shell.selectedIndex, 0);
    }

    function test_callReplacesTheWholeShellAndReturnsToTheSameTab() {
        const shell = makeShell({ selectedIndex: 2 });
        const contactsBefore = shownScreen(shell);
        shell.callActive = true;
        tryVerify(() => findChild(shell, "navigationBar") === null, 5000, "no tab bar during a call");
        verify(findChild(shell, "CallScreen"));
        shell.callActive = false;
        const contactsAfter = shownScreen(shell);
        compare(contactsAfter.objectName, "InAppContactsScreen");
        verify(contactsAfter !== contactsBefore, "tab screens are built afresh after the call");
    }

    // Missed calls count on the history entry until the history is in view.
    function test_missedCallsCountOnTheHistoryTabUntilItIsOpened() {
        Stage.reset();
        Stage.signIn("201", "Ana");
        const shell = makeShell();
        waitForRendering(shell);
        const badge = findChild(shell, "navBadge_history");
        verify(!badge.visible);
        for (const caller of ["203", "204"]) {
            Stage.incoming("Maria", caller);
            Stage.callEvent("failed");
        }
        compare(SipService.missedCount, 2);
        verify(badge.visible);
        compare(findChild(shell, "navEntry_history").Accessible.description, "2 chamadas perdidas");
        mouseClick(findChild(shell, "navEntry_history"));
        tryCompare(SipService, "missedCount", 0);
        verify(!badge.visible);
        // A call missed while the history is in front of the user is seen at once.
        Stage.incoming("Maria", "205");
        Stage.callEvent("failed");
        tryCompare(SipService, "missedCount", 0);
    }
}
