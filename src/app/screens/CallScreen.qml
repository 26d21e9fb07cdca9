import QtQuick

ScreenPage {
    objectName: "CallScreen"
    title: "Chamada"
}
