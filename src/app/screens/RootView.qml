import QtQuick
import Zadi.Ui
import Zadi.Services
import QtQuick.Controls

// The root view: a progress indicator while the program boots, then once the first screen --
// the main shell with an account, else pairing when a central server is configured, else sign-in.
Item {
    id: root

    property bool booting: true
    property bool hasAccount: false
    property bool remoteConfigAvailable: false
    readonly property string firstScreen: booting ? "booting" : hasAccount ? "shell" : remoteConfigAvailable ? "pairing" : "login"
    property alias navigation: stack

    onFirstScreenChanged: showFirstScreen()
    Component.onCompleted: showFirstScreen()

    function showFirstScreen() {
        const screens = { booting: bootingPage, shell: shellPage, pairing: pairingPage, login: loginPage };
        stack.replace(null, screens[firstScreen], {}, StackView.Immediate);
    }

    StackView {
        id: stack
        anchors.fill: parent
    }

    Component {
        id: bootingPage
        Page {
            objectName: "bootingPage"
            background: Rectangle { color: Theme.colors.surface }
            BusyIndicator {
                anchors.centerIn: parent
                running: true
            }
        }
    }
    Component {
        id: shellPage
        MainShell {
            callActive: SipService.hasCurrentCall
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
}
