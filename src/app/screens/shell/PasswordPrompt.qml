import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zadi.Ui
import Zadi.Services

// "Senha da conta": the password of an account that has none to sign in with (the system's
// password store could not keep it, or lost it). "Entrar" (or Enter) gives it to the account,
// whose line then starts; "Agora não", Escape or a tap outside leave the account without.
AppDialog {
    id: dialog

    // The account asked about (a map of SipService.accounts).
    property var account: ({})
    property bool obscure: true
    // Closed by "Entrar" or by the program (put aside), not put off by the user.
    property bool _answered: false
    // The user put the password off: "Agora não", Escape or a tap outside.
    signal declined(string accountId)

    function openFor(account) {
        dialog.account = account;
        field.text = "";
        field.error = "";
        obscure = true;
        _answered = false;
        open();
    }
    // Closes without counting as put off (a call came in).
    function putAside() {
        _answered = true;
        close();
    }
    function _enter() {
        if (!field.validate())
            return;
        const id = account.id;
        const password = field.text;
        _answered = true;
        close();
        // Once the click that closes the dialog is over: the account rows rebuild on the change,
        // and doing that inside the click crashed Qt 6.4's layouts.
        SipService.providePassword(id, password);
    }

    objectName: "passwordPrompt"
    title: "Senha da conta"
    width: Math.min(380 + leftPadding + rightPadding, (parent ? parent.width : 400) - 32)
    onOpened: field.input.forceActiveFocus()
    onClosed: {
        field.text = "";
        if (!_answered)
            declined(account.id);
    }

    contentItem: ColumnLayout {
        spacing: 16
        SemanticText {
            objectName: "passwordPromptText"
            Layout.fillWidth: true
            text: "A senha de " + (dialog.account.label || "") + " (" + (dialog.account.shownUser || "") + "@"
                  + (dialog.account.shownServer || "") + ") não está guardada neste computador. Digite-a para entrar."
            wrapMode: Text.WordWrap
            font.pixelSize: 14
            color: Theme.colors.onSurfaceVariant
        }
        FormField {
            id: field
            objectName: "passwordField"
            Layout.fillWidth: true
            label: "Senha SIP"
            glyph: Icons.lock
            requiredText: "Informe a senha"
            echoMode: dialog.obscure ? TextInput.Password : TextInput.Normal
            input.Keys.onReturnPressed: dialog._enter()
            input.Keys.onEnterPressed: dialog._enter()
            trailing: IconButton {
                objectName: "eyeButton"
                anchors.verticalCenter: parent.verticalCenter
                glyph: dialog.obscure ? Icons.eye : Icons.eyeOff
                tip: dialog.obscure ? "Mostrar senha" : "Ocultar senha"
                onClicked: dialog.obscure = !dialog.obscure
            }
        }
    }
    buttons: [
        TextButton {
            objectName: "passwordLater"
            text: "Agora não"
            onClicked: dialog.close()
        },
        FilledButton {
            objectName: "passwordEnter"
            Layout.fillWidth: false
            implicitHeight: 40
            radius: 20
            font.pixelSize: 14
            text: "Entrar"
            onClicked: dialog._enter()
        }
    ]
}
