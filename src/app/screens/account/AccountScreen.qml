import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zadi.Ui
import Zadi.Services

// The "Conta" tab, the phone's settings page: the active account and its status, every account
// (switch, add, remove), the preference switches, the audio and default-apps settings, the
// documents, signing out and deleting the account. It keeps nothing of its own: everything is
// read from the telephony service as it notifies.
ScreenPage {
    id: screen

    readonly property var account: SipService.activeAccount
    readonly property bool hasAccount: account.id !== undefined
    readonly property AccountList accounts: AccountList {
        service: SipService
    }
    // The documents of the central server; both empty in a build without one.
    property string termsUrl: AppLinks.termsUrl
    property string privacyUrl: AppLinks.privacyUrl
    property bool deleting: false

    objectName: "AccountScreen"
    title: "Conta"

    actions: IconButton {
        objectName: "editButton"
        visible: screen.hasAccount
        glyph: Icons.edit
        tip: "Editar conta"
        onClicked: Navigator.push("EditAccountScreen", { accountId: screen.account.id, initialName: screen.account.displayName })
    }

    // Opens a page in the browser; says so when that is not possible.
    function _abrir(url) {
        if (Qt.openUrlExternally(url))
            return;
        if (screen.visible)
            Navigator.message("Não consegui abrir " + url);
    }
    // Makes the program the handler of phone links; says so when that is not possible.
    function _defaultApps() {
        AppLinks.openDefaultApps().then(opened => {
            if (!opened && screen.visible)
                Navigator.message("Não consegui tornar o Quorvix Zadi o app padrão de chamadas.");
        });
    }
    function _logout() {
        logoutDialog.open();
    }
    function _excluir(id) {
        deleteDialog.accountId = id;
        deleteDialog.open();
    }
    function _signOut() {
        SipService.signOut().then(() => Navigator.toLogin());
    }
    function _delete(id) {
        screen.deleting = true;
        SipService.deleteAccountById(id).then(failure => {
            screen.deleting = false;
            if (failure.length > 0) {
                Navigator.message("Não foi possível excluir: " + AccountRules.failureText(failure));
            } else if (screen.accounts.count > 0) {
                Navigator.message("Conta excluída.");
            } else {
                Navigator.toLogin();
            }
        });
    }

    FocusFlickable {
        id: flick
        anchors.fill: parent
        contentHeight: column.implicitHeight + 48
        ColumnLayout {
            id: column
            width: Math.min(560, parent.width - 32)
            x: (parent.width - width) / 2
            y: 16
            spacing: 12

            AccountHeader {
                Layout.fillWidth: true
                name: AccountRules.headerName(screen.account)
                status: SipService.status
                statusKind: AccountRules.statusKind(SipService.isRegistered, SipService.isConnecting)
            }
            // Made and dropped rather than shown and hidden: hiding a button in this column while
            // the account rows rebuild crashed Qt 6.4's layouts.
            Loader {
                Layout.alignment: Qt.AlignHCenter
                active: screen.account.needsPassword === true
                sourceComponent: TextButton {
                    objectName: "passwordButton"
                    glyph: Icons.lock
                    text: "Digitar a senha"
                    onClicked: passwordPrompt.openFor(screen.account)
                }
            }

            AppCard {
                Layout.fillWidth: true
                Layout.topMargin: 8
                implicitHeight: details.implicitHeight + 24
                ColumnLayout {
                    id: details
                    anchors.fill: parent
                    anchors.margins: 12
                    anchors.leftMargin: 16
                    anchors.rightMargin: 16
                    spacing: 12
                    DetailRow {
                        objectName: "serverDetail"
                        Layout.fillWidth: true
                        glyph: Icons.server
                        label: "Servidor"
                        value: AccountRules.detail(screen.account, "shownServer")
                    }
                    DetailRow {
                        objectName: "extensionDetail"
                        Layout.fillWidth: true
                        glyph: Icons.personOutline
                        label: "Ramal"
                        value: AccountRules.detail(screen.account, "shownUser")
                    }
                }
            }

            SectionHeading {
                Layout.fillWidth: true
                Layout.topMargin: 8
                text: "Contas"
                TextButton {
                    objectName: "addAccountButton"
                    glyph: Icons.add
                    text: "Adicionar"
                    onClicked: Navigator.push("LoginScreen", { adding: true })
                }
            }
            AppCard {
                objectName: "accountsCard"
                Layout.fillWidth: true
                visible: screen.accounts.count > 0
                implicitHeight: accountList.implicitHeight
                ColumnLayout {
                    id: accountList
                    width: parent.width
                    spacing: 0
                    Repeater {
                        model: screen.accounts
                        AccountRow {
                            required property var entry
                            Layout.fillWidth: true
                            account: entry
                            removable: AccountRules.canRemove(entry, screen.accounts.count)
                            onClicked: SipService.switchTo(entry.id)
                            onRemoveRequested: SipService.remove(entry.id)
                        }
                    }
                }
            }

            SectionHeading {
                Layout.fillWidth: true
                Layout.topMargin: 8
                text: "Preferências"
            }
            AppCard {
                Layout.fillWidth: true
                implicitHeight: preferences.implicitHeight
                ColumnLayout {
                    id: preferences
                    width: parent.width
                    spacing: 0
                    SwitchRow {
                        objectName: "dndSwitch"
                        Layout.fillWidth: true
                        text: "Não perturbe (DND)"
                        subtitle: "Rejeita chamadas recebidas"
                        checked: SipService.dnd
                        onToggled: {
                            SipService.changeDnd(checked);
                            checked = Qt.binding(() => SipService.dnd);
                        }
                    }
                    SwitchRow {
                        objectName: "autoAnswerSwitch"
                        Layout.fillWidth: true
                        text: "Auto-atender"
                        subtitle: "Atende automaticamente"
                        checked: SipService.autoAnswer
                        onToggled: {
                            SipService.changeAutoAnswer(checked);
                            checked = Qt.binding(() => SipService.autoAnswer);
                        }
                    }
                    LinkRow {
                        objectName: "audioRow"
                        Layout.fillWidth: true
                        text: "Áudio"
                        subtitle: "Microfone, alto-falante e campainha"
                        onClicked: Navigator.push("AudioSettingsScreen")
                    }
                    LinkRow {
                        objectName: "defaultAppsRow"
                        Layout.fillWidth: true
                        text: "App padrão de chamadas"
                        subtitle: "Links de telefone (tel:, sip:) do navegador e do Outlook ligam por aqui"
                        glyph: Icons.openExternal
                        onClicked: screen._defaultApps()
                    }
                    SwitchRow {
                        objectName: "keepRunningSwitch"
                        Layout.fillWidth: true
                        text: "Continuar aberto ao fechar a janela"
                        subtitle: "Fica no ícone da barra do sistema e recebe chamadas"
                        checked: AppLifetime.keepRunning
                        onToggled: {
                            AppLifetime.setKeepRunning(checked);
                            checked = Qt.binding(() => AppLifetime.keepRunning);
                        }
                    }
                    SwitchRow {
                        objectName: "startAtLoginSwitch"
                        Layout.fillWidth: true
                        text: "Iniciar com o sistema"
                        subtitle: "Abre oculto ao entrar na sessão"
                        checked: AppLifetime.startAtLogin
                        onToggled: {
                            const failure = AppLifetime.changeStartAtLogin(checked);
                            checked = Qt.binding(() => AppLifetime.startAtLogin);
                            if (failure.length > 0)
                                Navigator.message(failure);
                        }
                    }
                }
            }

            AppCard {
                objectName: "documentsCard"
                Layout.fillWidth: true
                Layout.topMargin: 8
                visible: screen.privacyUrl.length > 0
                implicitHeight: documents.implicitHeight
                ColumnLayout {
                    id: documents
                    width: parent.width
                    spacing: 0
                    LinkRow {
                        objectName: "termsRow"
                        Layout.fillWidth: true
                        text: "Termo de adesão"
                        glyph: Icons.openExternal
                        onClicked: screen._abrir(screen.termsUrl)
                    }
                    LinkRow {
                        objectName: "privacyRow"
                        Layout.fillWidth: true
                        text: "Política de privacidade"
                        glyph: Icons.openExternal
                        onClicked: screen._abrir(screen.privacyUrl)
                    }
                }
            }

            OutlinedButton {
                objectName: "signOutButton"
                Layout.fillWidth: true
                Layout.topMargin: 12
                glyph: Icons.logout
                text: "Sair da conta"
                ink: Theme.colors.error
                outline: Qt.alpha(Theme.colors.error, 0.5)
                onClicked: screen._logout()
            }
            TextButton {
                objectName: "deleteAccountButton"
                Layout.alignment: Qt.AlignHCenter
                visible: screen.hasAccount
                text: "Excluir conta"
                ink: Theme.colors.error
                onClicked: screen._excluir(screen.account.id)
            }
        }
    }

    PasswordPrompt {
        id: passwordPrompt
        parent: Overlay.overlay
    }
    ConfirmDialog {
        id: logoutDialog
        objectName: "logoutDialog"
        title: "Sair da conta?"
        text: "Você precisará entrar de novo com sua conta SIP."
        actionText: "Sair"
        onAnswered: yes => {
            if (yes)
                screen._signOut();
        }
    }
    ConfirmDialog {
        id: deleteDialog
        property string accountId: ""
        objectName: "deleteDialog"
        title: "Excluir conta?"
        text: "Apaga o seu acesso, os dados do PBX cadastrados e o registro deste aparelho. O ramal para de funcionar em todos os aparelhos onde estiver configurado. Não dá para desfazer."
        actionText: "Excluir"
        destructive: true
        onAnswered: yes => {
            if (yes && screen.visible)
                screen._delete(accountId);
        }
    }

    // Over the whole window, which cannot be touched nor the indicator dismissed while it deletes.
    Popup {
        objectName: "busyLayer"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        closePolicy: Popup.NoAutoClose
        visible: screen.deleting
        background: Item {}
        contentItem: BusyIndicator {
            running: screen.deleting
            Accessible.name: "Aguarde"
        }
        Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.45) }
    }
}
