import QtQuick

ScreenPlaceholder {
    objectName: "InAppContactsScreen"
    title: "Contatos"
}
