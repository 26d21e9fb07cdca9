import QtQuick

ScreenPage {
    objectName: "AccountScreen"
    title: "Conta"
}
