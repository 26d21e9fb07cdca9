import QtQuick

ScreenPlaceholder {
    objectName: "DialerScreen"
    title: "Discador"
}
