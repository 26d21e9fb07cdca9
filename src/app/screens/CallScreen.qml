import QtQuick

ScreenPlaceholder {
    objectName: "CallScreen"
    title: "Chamada"
}
