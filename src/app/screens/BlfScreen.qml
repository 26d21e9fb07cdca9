import QtQuick

ScreenPage {
    objectName: "BlfScreen"
    title: "Painel"
}
