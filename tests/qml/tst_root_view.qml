import QtQuick
import QtTest
import Zadi.Ui
import Zadi.Services
import Zadi.Stage

TestCase {
    id: testCase
    name: "RootView"
    when: windowShown
    visible: true
    width: 420
    height: 760

    Component {
        id: rootComponent
        RootView {
            width: 420
            height: 760
        }
    }

    function test_firstScreen_data() {
        return [
            { tag: "booting", flags: { booting: true, hasAccount: true, remoteConfigAvailable: true }, screen: "bootingPage" },
            { tag: "account", flags: { booting: false, hasAccount: true, remoteConfigAvailable: true }, screen: "MainShell" },
            { tag: "central server, no account", flags: { booting: false, hasAccount: false, remoteConfigAvailable: true }, screen: "PairingScreen" },
            { tag: "nothing", flags: { booting: false, hasAccount: false, remoteConfigAvailable: false }, screen: "LoginScreen" }
        ];
    }

    function test_firstScreen(data) {
        const root = createTemporaryObject(rootComponent, testCase, data.flags);
        verify(root);
        const current = root.navigation.currentItem;
        verify(current);
        if (data.screen === "MainShell")
            verify(current.hasOwnProperty("selectedIndex"), "main shell shown");
        else
            compare(current.objectName, data.screen);
    }

    function test_bootEndsOnce() {
        const root = createTemporaryObject(rootComponent, testCase, { booting: true });
        compare(root.navigation.currentItem.objectName, "bootingPage");
        root.booting = false;
        compare(root.navigation.currentItem.objectName, "LoginScreen");
        compare(root.navigation.depth, 1);
    }

    QtObject {
        id: frame
        property var messages: []
        function showMessage(text) { messages = messages.concat([text]); }
    }

    // Whatever screen is shown, the window says it when a password could not be kept.
    function test_aPasswordNotKeptIsSaid() {
        const root = createTemporaryObject(rootComponent, testCase, { booting: false });
        Navigator.window = frame;
        frame.messages = [];
        SipService.passwordNotKept();
        compare(frame.messages, ["Não consegui guardar a senha no cofre de senhas do sistema: ela vale até você fechar o programa."]);
        Navigator.window = null;
    }

    Component {
        id: windowComponent
        Item {
            property alias root: rootView
            property alias snackbar: snackbar
            width: 420
            height: 760
            RootView {
                id: rootView
                anchors.fill: parent
                booting: false
                hasAccount: true
            }
            Snackbar {
                id: snackbar
                bottomClearance: rootView.bottomClearance
            }
        }
    }

    // The short message at the bottom stands above the navigation bar, whose entries stay
    // within reach while it shows; with no bar on screen it goes down to the window's edge.
    function test_theMessageLeavesTheNavigationBarFree() {
        Stage.reset();
        Stage.signIn("201", "Recepção");
        const win = createTemporaryObject(windowComponent, testCase);
        const shell = win.root.navigation.currentItem;
        const bar = findChild(shell, "navigationBar");
        tryVerify(() => bar && bar.height > 0);
        win.snackbar.show("Conta Recepção adicionada");
        tryVerify(() => win.snackbar.opened);
        const bottom = win.snackbar.y + win.snackbar.height;
        verify(bottom <= bar.mapToItem(win, 0, 0).y, "the message covers the bar: " + bottom);
        const account = findChild(bar, "navEntry_account");
        mouseClick(account);
        compare(shell.selectedIndex, 4, "a tap on 'Conta' reached the bar");

        win.root.push("AudioSettingsScreen", {});
        tryCompare(win.root, "bottomClearance", 0);
        win.snackbar.close();
    }

    function countNamed(item, name) {
        let count = item.objectName === name ? 1 : 0;
        for (let i = 0; i < item.children.length; ++i)
            count += countNamed(item.children[i], name);
        return count;
    }

    // A call that comes while a page is open on top of the shell covers it with one call screen,
    // and the page's Escape and Alt+Left do nothing under it: the edits on the page are kept.
    function test_aCallOverAnOpenPageLeavesItAlone() {
        Stage.reset();
        Stage.signIn("201", "Recepção");
        const win = createTemporaryObject(windowComponent, testCase);
        const stack = win.root.navigation;
        const page = win.root.push("EditAccountScreen", { accountId: SipService.activeAccount.id, initialName: "Recepção" });
        tryVerify(() => stack.depth === 2 && !stack.busy && findChild(page, "nameField"));
        findChild(page, "nameField").text = "Nome novo";
        Stage.incoming("Maria", "300");
        tryVerify(() => countNamed(win, "CallScreen") > 0);
        wait(50);
        compare(countNamed(win, "CallScreen"), 1, "one call screen, one duration timer");
        keyClick(Qt.Key_Escape);
        keyClick(Qt.Key_Left, Qt.AltModifier);
        wait(50);
        compare(stack.depth, 2, "the page under the call screen was closed");
        compare(findChild(page, "nameField").text, "Nome novo");
        Stage.callEvent("ended");
        tryVerify(() => countNamed(win, "CallScreen") === 0);
        tryVerify(() => page.enabled);
        keyClick(Qt.Key_Escape);
        tryCompare(stack, "depth", 1);
    }

    // While "Adicionar conta" resolves a pasted configuration, neither its back button nor
    // Escape leaves it: leaving would drop the accounts when they arrive, without a word.
    function test_addingCannotBeLeftWhileAPasteResolves() {
        Stage.reset();
        Stage.signIn("201", "Recepção");
        const win = createTemporaryObject(windowComponent, testCase);
        const stack = win.root.navigation;
        const page = win.root.push("LoginScreen", { adding: true });
        tryVerify(() => stack.depth === 2 && !stack.busy);
        const back = findChild(page, "backButton");
        verify(back.enabled);
        page.busy = true;
        verify(!back.enabled, "the back button still leaves");
        mouseClick(back);
        keyClick(Qt.Key_Escape);
        wait(50);
        compare(stack.depth, 2);
        page.busy = false;
        keyClick(Qt.Key_Escape);
        tryCompare(stack, "depth", 1);
    }
}
