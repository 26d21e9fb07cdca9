import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zadi.Ui
import Zadi.Services

// Self-provisioning: the PBX's SIP access data and a sign-up code; the central server creates
// the account and the phone adds it. First sign-in ends on the main shell; add-account mode
// closes with true, back to the account screen.
ScreenPage {
    id: screen

    property bool adding: false
    property bool busy: false
    property bool obscure: true
    readonly property bool centralAvailable: RemoteConfig.available
    readonly property var fields: centralAvailable ? [nameField, pbxField, userField, portField, passwordField, codeField]
                                                   : [nameField, pbxField, userField, portField, passwordField, centralField, codeField]
    // Emitted when the screen closes itself: true after a successful add-account onboarding.
    signal closedWith(bool value)

    objectName: "OnboardingScreen"
    title: "Configurar seu PBX"

    function _submit() {
        if (busy)
            return;
        let valid = true;
        for (const field of fields)
            valid = field.validate() && valid;
        if (!valid)
            return;
        busy = true;
        setup.selfProvision({
            name: nameField.text, pbx: pbxField.text, user: userField.text, port: portField.text,
            password: passwordField.text, central: centralField.text, code: codeField.text
        });
    }

    AccountSetup {
        id: setup
        objectName: "accountSetup"
        onProvisioned: failure => {
            if (failure.length > 0) {
                screen.busy = false;
                Navigator.message(failure);
                return;
            }
            if (screen.adding) {
                Navigator.pop(screen);
                screen.closedWith(true);
            } else {
                Navigator.toShell();
            }
        }
    }

    Flickable {
        id: flick
        anchors.fill: parent
        contentHeight: form.implicitHeight + 40
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: form
            // Enter in any field connects, as "Conectar" does.
            Keys.onReturnPressed: screen._submit()
            Keys.onEnterPressed: screen._submit()
            width: Math.min(460, parent.width - 40)
            x: (parent.width - width) / 2
            y: 20
            spacing: 12

            SemanticText {
                Layout.fillWidth: true
                text: "Conecte seu PBX"
                wrapMode: Text.WordWrap
                font.pixelSize: 24
                font.weight: Font.Bold
                color: Theme.colors.onSurface
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            Label {
                Layout.topMargin: -8
                Layout.bottomMargin: 10
                Layout.fillWidth: true
                text: "Informe os dados de acesso SIP do seu PBX. O resto é automático."
                wrapMode: Text.WordWrap
                color: Theme.colors.onSurfaceVariant
            }
            FormField {
                id: nameField
                objectName: "nameField"
                Layout.fillWidth: true
                label: "Seu nome ou empresa"
                glyph: Icons.badge
            }
            FormField {
                id: pbxField
                objectName: "pbxField"
                Layout.fillWidth: true
                label: "Endereço do PBX"
                hint: "ex.: pbx.suaempresa.com.br ou IP"
                glyph: Icons.server
            }
            RowLayout {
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
                Layout.fillWidth: true
                label: "Senha SIP"
                glyph: Icons.lock
                echoMode: screen.obscure ? TextInput.Password : TextInput.Normal
                trailing: IconButton {
                    objectName: "eyeButton"
                    anchors.verticalCenter: parent.verticalCenter
                    glyph: screen.obscure ? Icons.eye : Icons.eyeOff
                    tip: screen.obscure ? "Mostrar senha" : "Ocultar senha"
                    onClicked: screen.obscure = !screen.obscure
                }
            }
            SemanticText {
                objectName: "noCentralText"
                Layout.fillWidth: true
                visible: !screen.centralAvailable
                text: "Nenhuma central configurada neste aparelho: informe o servidor da central do seu provedor."
                wrapMode: Text.WordWrap
                font.pixelSize: 13
                color: Theme.colors.onSurfaceVariant
            }
            FormField {
                id: centralField
                objectName: "centralField"
                Layout.fillWidth: true
                visible: !screen.centralAvailable
                label: "Servidor da central"
                hint: "ex.: central.suaempresa.com.br"
                glyph: Icons.cloud
                text: setup.centralHost
            }
            FormField {
                id: codeField
                objectName: "codeField"
                Layout.fillWidth: true
                label: "Código de cadastro"
                glyph: Icons.key
            }
            FilledButton {
                objectName: "connectButton"
                Layout.topMargin: 12
                text: "Conectar"
                busy: screen.busy
                enabled: !screen.busy
                onClicked: screen._submit()
            }
        }
    }
}
