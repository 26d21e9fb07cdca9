import QtQuick
import Zadi.Ui
import Zadi.Services
import QtQuick.Controls

// The root view: a progress indicator while the program boots, then once the first screen --
// the main shell with an account, else pairing when a central server is configured, else sign-in.
// Later moves between screens are navigations the screens make through Navigator.
Item {
    id: root

    property bool booting: true
    property bool hasAccount: false
    property bool remoteConfigAvailable: false
    readonly property string firstScreen: booting ? "booting" : hasAccount ? "shell" : remoteConfigAvailable ? "pairing" : "login"
    property alias navigation: stack
    // The height of the navigation bar at the bottom of the window; 0 when none is shown.
    readonly property real bottomClearance: stack.depth === 1 && (stack.currentItem as MainShell)
                                            ? (stack.currentItem as MainShell).bottomBarHeight : 0

    onFirstScreenChanged: showFirstScreen()
    Component.onCompleted: {
        Navigator.root = root;
        showFirstScreen();
    }
    Component.onDestruction: {
        if (Navigator.root === root)
            Navigator.root = null;
    }

    function showFirstScreen() {
        const screens = { booting: bootingPage, shell: shellPage, pairing: pairingPage, login: loginPage };
        stack.replace(null, screens[firstScreen], {}, StackView.Immediate);
    }
    function showShell() {
        stack.replace(null, shellPage, {}, StackView.Immediate);
    }
    function showLogin() {
        stack.replace(null, loginPage, {}, StackView.Immediate);
    }
    // Accounts that arrive while the sign-in or pairing screen is the first screen open the
    // main shell.
    function showShellWhenSignedOut() {
        const first = stack.get(0);
        if (first && (first.objectName === "LoginScreen" || first.objectName === "PairingScreen"))
            showShell();
    }
    function showPairing() {
        stack.replace(null, pairingPage, {}, StackView.Immediate);
    }
    // Opens the screen named (LoginScreen, OnboardingScreen, EditAccountScreen or
    // AudioSettingsScreen) on top, with its properties.
    function push(screen, properties) {
        const pages = { LoginScreen: loginPage, OnboardingScreen: onboardingPage,
                        EditAccountScreen: editAccountPage, AudioSettingsScreen: audioSettingsPage };
        return stack.push(pages[screen], Object.assign({ stacked: true }, properties));
    }
    function _focusCurrent() {
        const item = stack.currentItem;
        if (!item)
            return;
        const shell = item as MainShell;
        if (shell)
            shell.takeFocus();
        else
            item.forceActiveFocus();
    }
    // Closes `item` (the top screen when not given) if it is on top.
    function pop(item) {
        if (stack.depth > 1 && (!item || stack.currentItem === item))
            stack.pop();
    }

    // Said once per run: the system's password store did not keep a password.
    Connections {
        target: SipService
        function onPasswordNotKept() {
            Navigator.message("Não consegui guardar a senha no cofre de senhas do sistema: ela vale até você fechar o programa.");
        }
    }

    // A provisioning file handed over by a later launch of the program.
    Connections {
        target: AppBoot
        function onProvisioned(count, label, failure) {
            if (failure.length > 0) {
                Navigator.message(failure);
                return;
            }
            Navigator.message(count === 1 ? "Conta " + label + " adicionada" : count + " contas adicionadas");
            root.showShellWhenSignedOut();
        }
    }

    StackView {
        id: stack
        anchors.fill: parent
        // Under the call screen nothing of the screens below reacts: neither their shortcuts
        // (Escape would close a page and lose its edits) nor their controls.
        enabled: !callCover.active
        // The screen that comes to the top takes the keyboard (the dialer its digits) without a
        // click first.
        onCurrentItemChanged: Qt.callLater(root._focusCurrent) // qmllint disable type
    }

    // A call that starts while a screen is open on top of the main shell shows above it (the
    // shell then shows its tabs, not a second call screen).
    Loader {
        id: callCover
        anchors.fill: parent
        active: SipService.hasCurrentCall && stack.depth > 1
        sourceComponent: CallScreen {}
        onLoaded: Qt.callLater(() => { // qmllint disable type
            if (item)
                item.forceActiveFocus();
        })
        // The call is over: the keyboard goes back to the screen it covered.
        onActiveChanged: if (!active) Qt.callLater(root._focusCurrent) // qmllint disable type
    }

    Component {
        id: bootingPage
        Page {
            objectName: "bootingPage"
            background: Rectangle { color: Theme.colors.surface }
            BusyIndicator {
                anchors.centerIn: parent
                running: true
                Accessible.name: "Carregando"
            }
        }
    }
    Component {
        id: shellPage
        MainShell {
            callActive: SipService.hasCurrentCall && !callCover.active
            remoteSettings: RemoteConfig.settings
        }
    }
    Component {
        id: pairingPage
        PairingScreen {}
    }
    Component {
        id: loginPage
        LoginScreen {}
    }
    Component {
        id: onboardingPage
        OnboardingScreen {}
    }
    Component {
        id: editAccountPage
        EditAccountScreen {}
    }
    Component {
        id: audioSettingsPage
        AudioSettingsScreen {}
    }
}
