import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zadi.Ui
import Zadi.Services

// Renames an account and, when the central server keeps its PBX data, changes them there
// (address, SIP user, port, SIP password). The local account keeps its own connection data.
ScreenPage {
    id: screen

    property string accountId: ""
    // The account's display name when the screen opened.
    property string initialName: ""
    property bool obscure: true
    property bool loading: true
    property bool fullEdit: false
    property bool saving: false
    readonly property var fields: fullEdit ? [nameField, pbxField, userField, portField, passwordField] : [nameField]

    objectName: "EditAccountScreen"
    title: "Editar conta"

    Component.onCompleted: editor.load()

    function _apply(pbx) {
        if (pbx.sip_host === undefined)
            return;
        fullEdit = true;
        pbxField.text = pbx.sip_host;
        userField.text = pbx.sip_user;
        portField.text = pbx.sip_port;
        if (pbx.display_name.length > 0 && nameField.text.length === 0)
            nameField.text = pbx.display_name;
    }
    function _save() {
        if (saving || loading)
            return;
        let valid = true;
        for (const field of fields)
            valid = field.validate() && valid;
        if (!valid)
            return;
        saving = true;
        editor.save({ name: nameField.text, pbx: pbxField.text, user: userField.text, port: portField.text, password: passwordField.text }, fullEdit);
    }

    AccountEditor {
        id: editor
        objectName: "accountEditor"
        accountId: screen.accountId
        onLoaded: pbx => {
            screen._apply(pbx);
            screen.loading = false;
        }
        onSaved: failure => {
            if (failure.length > 0) {
                screen.saving = false;
                Navigator.message(AccountRules.failureText(failure));
                return;
            }
            Navigator.message("Alterações salvas");
            Navigator.pop(screen);
        }
    }

    BusyIndicator {
        objectName: "loadingIndicator"
        anchors.centerIn: parent
        visible: screen.loading
        running: screen.loading
        Accessible.name: "Carregando"
    }

    FocusFlickable {
        anchors.fill: parent
        visible: !screen.loading
        contentHeight: form.implicitHeight + 40
        ColumnLayout {
            id: form
            Keys.onReturnPressed: screen._save()
            Keys.onEnterPressed: screen._save()
            width: Math.min(460, parent.width - 40)
            x: (parent.width - width) / 2
            y: 20
            spacing: 12

            FormField {
                id: nameField
                objectName: "nameField"
                Layout.fillWidth: true
                label: "Nome de exibição (opcional)"
                glyph: Icons.badge
                required: false
                text: screen.initialName
            }
            SemanticText {
                visible: screen.fullEdit
                Layout.topMargin: 8
                text: "Dados do seu PBX"
                font.weight: Font.DemiBold
                color: Theme.colors.onSurfaceVariant
                Accessible.role: Accessible.Heading
            }
            FormField {
                id: pbxField
                objectName: "pbxField"
                visible: screen.fullEdit
                Layout.fillWidth: true
                label: "Endereço do PBX"
                hint: "ex.: pbx.suaempresa.com.br ou IP"
                glyph: Icons.server
            }
            RowLayout {
                visible: screen.fullEdit
                Layout.fillWidth: true
                spacing: 12
                FormField {
                    id: userField
                    objectName: "userField"
                    Layout.fillWidth: true
                    Layout.alignment: Qt.AlignTop
                    label: "Usuário SIP"
                    glyph: Icons.person
                }
                FormField {
                    id: portField
                    objectName: "portField"
                    Layout.preferredWidth: 110
                    Layout.alignment: Qt.AlignTop
                    label: "Porta"
                    glyph: Icons.numbers
                    text: "5060"
                    inputMethodHints: Qt.ImhDigitsOnly | Qt.ImhNoPredictiveText
                }
            }
            FormField {
                id: passwordField
                objectName: "passwordField"
                visible: screen.fullEdit
                Layout.fillWidth: true
                label: "Senha SIP"
                hint: "deixe em branco p/ manter"
                glyph: Icons.lock
                required: false
                echoMode: screen.obscure ? TextInput.Password : TextInput.Normal
                trailing: IconButton {
                    objectName: "eyeButton"
                    anchors.verticalCenter: parent.verticalCenter
                    glyph: screen.obscure ? Icons.eye : Icons.eyeOff
                    tip: screen.obscure ? "Mostrar senha" : "Ocultar senha"
                    onClicked: screen.obscure = !screen.obscure
                }
            }
            AppCard {
                objectName: "managedCard"
                visible: !screen.fullEdit
                Layout.fillWidth: true
                implicitHeight: managed.implicitHeight + 32
                RowLayout {
                    id: managed
                    anchors.fill: parent
                    anchors.margins: 16
                    spacing: 12
                    Icon {
                        Layout.alignment: Qt.AlignTop
                        glyph: Icons.info
                        size: 22
                        color: Theme.colors.primary
                    }
                    Label {
                        Layout.fillWidth: true
                        text: "Esta conta é gerenciada automaticamente. Só o nome é editável aqui."
                        wrapMode: Text.WordWrap
                        color: Theme.colors.onSurfaceVariant
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                }
            }
            FilledButton {
                objectName: "saveButton"
                Layout.topMargin: 12
                text: "Salvar"
                busy: screen.saving
                enabled: !screen.saving
                onClicked: screen._save()
            }
        }
    }
}
