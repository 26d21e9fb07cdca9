import QtQuick

ScreenPage {
    objectName: "InAppContactsScreen"
    title: "Contatos"
}
