import QtQuick
import QtQuick.Controls
import Zadi.Ui

// The actions of one contact, in this order: "Ligar", "Favoritar" (or "Desfavoritar"),
// "Editar", "Excluir"; each answers with its value "call", "fav", "edit" or "del".
Menu {
    id: menu

    property var contact: ({})
    signal chosen(string value, var contact)

    function openFor(target, anchor) {
        contact = target;
        popup(anchor, 0, anchor.height);
    }

    objectName: "contactMenu"
    // Drawn in the theme (the style's shadow is not drawn by the software renderer, and the
    // surface alone would not stand out from the list).
    background: Rectangle {
        implicitWidth: 200
        radius: 4
        color: Theme.colors.surfaceContainer
        border.width: 1
        border.color: Theme.colors.outlineVariant
    }
    Repeater {
        model: [
            { value: "call", text: "Ligar" },
            { value: "fav", text: menu.contact.favorite ? "Desfavoritar" : "Favoritar" },
            { value: "edit", text: "Editar" },
            { value: "del", text: "Excluir" }
        ]
        MenuItem {
            required property var modelData
            objectName: "menu_" + modelData.value
            text: modelData.text
            implicitHeight: 48
            Accessible.name: text
            // A screen reader's press chooses the entry as a click does.
            Accessible.onPressAction: triggered()
            Keys.onReturnPressed: triggered()
            Keys.onEnterPressed: triggered()
            onTriggered: menu.chosen(modelData.value, menu.contact)
        }
    }
}
