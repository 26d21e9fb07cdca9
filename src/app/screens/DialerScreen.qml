import QtQuick

ScreenPage {
    objectName: "DialerScreen"
    title: "Discador"
}
