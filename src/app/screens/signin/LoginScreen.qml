import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zadi.Ui
import Zadi.Services

// The sign-in screen: configure one's own PBX through the central server (the onboarding
// screen) or paste a configuration text. First sign-in (`adding` false) ends on the main shell;
// add-account mode, opened on top of the shell, closes back to the account screen.
ScreenPage {
    id: screen

    property bool adding: false
    property bool busy: false
    // First sign-in on a phone with a central server: the way back to the pairing code.
    property bool canPair: !adding && RemoteConfig.available

    objectName: "LoginScreen"
    title: "Nova conta"
    titleBarVisible: adding
    // A resolving paste is not left: its accounts would be dropped when they arrive.
    leavable: !busy

    function _onboard() {
        const page = Navigator.push("OnboardingScreen", { adding: screen.adding });
        if (page)
            page.closedWith.connect(value => {
                if (value && screen.adding)
                    Navigator.pop(screen);
            });
    }
    function _pasteConfig() {
        pasteDialog.openEmpty();
    }
    function _resolve(text) {
        if (text.trim().length === 0)
            return;
        busy = true;
        setup.resolvePasted(text);
    }

    AccountSetup {
        id: setup
        objectName: "accountSetup"
        onPasteResolved: (ok, message) => {
            if (ok) {
                setup.addResolved();
                return;
            }
            screen.busy = false;
            Navigator.message(message.length > 0 ? message : "Configuração inválida");
        }
        onAccountsAdded: (count, label) => {
            screen.busy = false;
            Navigator.message(count === 1 ? "Conta " + label + " adicionada" : count + " contas adicionadas");
            if (screen.adding)
                Navigator.pop(screen);
            else
                Navigator.toShell();
        }
        onAddFailed: message => {
            screen.busy = false;
            Navigator.message(message);
        }
    }

    Flickable {
        anchors.fill: parent
        contentHeight: column.implicitHeight + 48
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}
        enabled: !screen.busy

        ColumnLayout {
            id: column
            width: Math.min(420, parent.width - 48)
            x: (parent.width - width) / 2
            y: 24
            spacing: 0

            Item { Layout.preferredHeight: 12 }
            BrandLogo { Layout.alignment: Qt.AlignHCenter }
            Label {
                objectName: "productName"
                visible: !screen.adding
                Layout.topMargin: 12
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: "Quorvix Zadi"
                font.pixelSize: 16
                font.weight: Font.DemiBold
                color: Theme.colors.onSurfaceVariant
            }
            SemanticText {
                objectName: "headline"
                Layout.topMargin: 20
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                text: screen.adding ? "Adicionar conta" : "Bem-vindo"
                font.pixelSize: 24
                font.weight: Font.Bold
                color: Theme.colors.onSurface
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            Label {
                Layout.topMargin: 4
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                text: "Conecte o seu PBX para começar"
                color: Theme.colors.onSurfaceVariant
            }
            FilledButton {
                objectName: "onboardButton"
                Layout.topMargin: 28
                glyph: Icons.networkSettings
                text: "Configurar meu PBX"
                onClicked: screen._onboard()
            }
            RowLayout {
                Layout.topMargin: 16
                Layout.fillWidth: true
                spacing: 12
                Rectangle { Layout.fillWidth: true; height: 1; color: Theme.colors.outlineVariant }
                Label { text: "ou"; color: Theme.colors.onSurfaceVariant }
                Rectangle { Layout.fillWidth: true; height: 1; color: Theme.colors.outlineVariant }
            }
            OutlinedButton {
                objectName: "pasteButton"
                Layout.topMargin: 16
                Layout.fillWidth: true
                glyph: Icons.paste
                text: "Colar configuração"
                onClicked: screen._pasteConfig()
            }
            TextButton {
                objectName: "pairingButton"
                visible: screen.canPair
                Layout.topMargin: 16
                Layout.alignment: Qt.AlignHCenter
                text: "Voltar ao código de pareamento"
                onClicked: Navigator.toPairing()
            }
        }
    }

    PasteConfigDialog {
        id: pasteDialog
        onApplied: text => screen._resolve(text)
    }

    BusyOverlay {
        objectName: "busyLayer"
        visible: screen.busy
    }
}
