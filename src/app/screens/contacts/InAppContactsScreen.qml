import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zadi.Ui
import Zadi.Services

// The "Contatos" tab: the contact book with favourites first, a search over name, number and
// company, a call with one tap, each contact's menu (call, favourite, edit, delete) and the
// editor for new contacts.
ScreenPage {
    id: screen

    property string search: ""

    // The contact shown in row `index` (a map of its fields).
    function contactAt(index) {
        return screen.contacts.entryAt(index);
    }

    // Opens the editor for `contact`, or for a new contact when it is null.
    function openEditor(contact) {
        editor.openFor(contact);
    }
    function call(number) {
        _report(SipService.callTarget(number));
    }
    // Shows what went wrong, if anything, in the short message at the bottom of the window.
    function _report(task) {
        task.then(message => {
            if (message.length > 0)
                Navigator.message(message);
        });
    }
    function _menuChosen(value, contact) {
        if (value === "call" && SipService.isRegistered)
            call(contact.number);
        else if (value === "fav")
            _report(ContactsService.toggleFavoriteOf(contact));
        else if (value === "edit")
            openEditor(contact);
        else if (value === "del")
            _report(ContactsService.removeContact(contact.id));
    }

    objectName: "InAppContactsScreen"
    title: "Contatos"

    // Changes row by row, so that the list keeps its scroll position and its current row when a
    // contact is saved, favoured or deleted.
    readonly property ContactList contacts: ContactList {
        service: ContactsService
        search: screen.search
    }

    ContactEditor {
        id: editor
        parent: Overlay.overlay
        onSaved: built => screen._report(ContactsService.saveContact(built))
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 8

        AppTextField {
            id: searchField
            objectName: "searchField"
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            leftPadding: 48
            hint: "Buscar"
            Accessible.name: "Buscar"
            Accessible.role: Accessible.EditableText
            onTextChanged: screen.search = text
            Keys.onDownPressed: list.forceActiveFocus()
            Icon {
                anchors.left: parent.left
                anchors.leftMargin: 14
                anchors.verticalCenter: parent.verticalCenter
                glyph: Icons.search
                size: 22
                color: Theme.colors.onSurfaceVariant
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            ColumnLayout {
                objectName: "contactsEmpty"
                anchors.centerIn: parent
                visible: screen.contacts.count === 0
                spacing: 8
                Icon {
                    Layout.alignment: Qt.AlignHCenter
                    glyph: Icons.contacts
                    size: 56
                    color: Theme.colors.onSurfaceVariant
                }
                SemanticText {
                    Layout.alignment: Qt.AlignHCenter
                    text: "Nenhum contato"
                    font.pixelSize: 16
                    color: Theme.colors.onSurface
                    Accessible.role: Accessible.StaticText
                }
                SemanticText {
                    Layout.alignment: Qt.AlignHCenter
                    text: "Toque no + para adicionar"
                    font.pixelSize: 13
                    color: Theme.colors.onSurfaceVariant
                    Accessible.role: Accessible.StaticText
                }
            }

            ListView {
                id: list
                objectName: "contactsList"
                anchors.fill: parent
                visible: screen.contacts.count > 0
                clip: true
                model: screen.contacts
                keyNavigationEnabled: true
                activeFocusOnTab: true
                bottomMargin: 88
                ScrollBar.vertical: ScrollBar {}
                Accessible.role: Accessible.List
                Accessible.name: "Contatos"
                delegate: Column {
                    id: item
                    required property var entry
                    required property int index
                    width: list.width
                    ContactRow {
                        width: parent.width
                        contact: item.entry
                        canCall: SipService.isRegistered
                        focus: item.ListView.isCurrentItem
                        onCallRequested: screen.call(item.entry.number)
                        onMenuRequested: anchor => menu.openFor(item.entry, anchor)
                    }
                    Rectangle {
                        visible: item.index < list.count - 1
                        x: 72
                        width: parent.width - 72
                        height: 1
                        color: Theme.colors.outlineVariant
                    }
                }
            }
        }
    }

    CircleButton {
        objectName: "addContactButton"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 16
        diameter: 56
        glyphSize: 24
        glyph: Icons.personAdd
        tip: "Novo contato"
        fill: Theme.colors.primaryContainer
        ink: Theme.colors.onPrimaryContainer
        onClicked: screen.openEditor(null)
    }

    ContactMenu {
        id: menu
        onChosen: (value, contact) => screen._menuChosen(value, contact)
    }
}
