import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zadi.Ui
import Zadi.Services

// The contact editor: "Novo contato" or "Editar contato", name and number required (checked
// only on "Salvar"), company, e-mail, notes and the favourite mark. "Salvar" answers the
// complete contact with its texts trimmed; "Cancelar", Escape or a tap outside answer nothing.
AppDialog {
    id: dialog

    // The contact to edit, or null for a new one.
    property var contact: null
    readonly property var _fields: [nameField, numberField, companyField, emailField, notesField]
    signal saved(var contact)

    // Opens on `target`'s values, or on empty fields for a new contact (null).
    function openFor(target) {
        contact = target;
        nameField.text = target ? target.name : "";
        numberField.text = target ? target.number : "";
        companyField.text = target ? target.company : "";
        emailField.text = target ? target.email : "";
        notesField.text = target ? target.notes : "";
        favoriteBox.checked = target ? target.favorite === true : false;
        for (const field of _fields)
            field.error = "";
        form.contentY = 0;
        open();
    }

    function _save() {
        const nameOk = nameField.validate();
        const numberOk = numberField.validate();
        if (!nameOk || !numberOk)
            return;
        const built = ContactsRules.build(contact, {
            name: nameField.text, number: numberField.text, email: emailField.text,
            company: companyField.text, notes: notesField.text
        }, favoriteBox.checked, contact ? "" : ContactsService.newId());
        close();
        saved(built);
    }

    objectName: "contactEditor"
    title: contact ? "Editar contato" : "Novo contato"
    width: Math.min(380 + leftPadding + rightPadding, (parent ? parent.width : 400) - 32)
    height: Math.min(implicitHeight, (parent ? parent.height : 700) - 32)
    onOpened: nameField.input.forceActiveFocus()
    // The texts typed are not kept once the editor closes, whichever way.
    onClosed: {
        for (const field of _fields)
            field.text = "";
    }

    contentItem: Flickable {
        id: form
        implicitHeight: fields.implicitHeight
        contentHeight: fields.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}
        ColumnLayout {
            id: fields
            width: form.width
            spacing: 12
            FormField {
                id: nameField
                objectName: "nameField"
                Layout.fillWidth: true
                label: "Nome"
                requiredText: "Informe"
            }
            FormField {
                id: numberField
                objectName: "numberField"
                Layout.fillWidth: true
                label: "Número / Ramal"
                requiredText: "Informe"
                inputMethodHints: Qt.ImhDialableCharactersOnly | Qt.ImhNoPredictiveText
            }
            FormField {
                id: companyField
                objectName: "companyField"
                Layout.fillWidth: true
                label: "Empresa"
                required: false
            }
            FormField {
                id: emailField
                objectName: "emailField"
                Layout.fillWidth: true
                label: "E-mail"
                required: false
                inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
            }
            FormField {
                id: notesField
                objectName: "notesField"
                Layout.fillWidth: true
                label: "Observações"
                required: false
            }
            CheckBox {
                id: favoriteBox
                objectName: "favoriteBox"
                Layout.fillWidth: true
                text: "Favorito"
                Accessible.name: text
                Keys.onReturnPressed: toggle()
                Keys.onEnterPressed: toggle()
            }
        }
    }
    buttons: [
        TextButton {
            objectName: "editorCancel"
            text: "Cancelar"
            onClicked: dialog.close()
        },
        FilledButton {
            objectName: "editorSave"
            Layout.fillWidth: false
            implicitHeight: 40
            radius: 20
            font.pixelSize: 14
            text: "Salvar"
            onClicked: dialog._save()
        }
    ]
}
