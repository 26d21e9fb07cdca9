import QtQuick

ScreenPlaceholder {
    objectName: "BlfScreen"
    title: "Painel"
}
