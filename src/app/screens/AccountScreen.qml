import QtQuick

ScreenPlaceholder {
    objectName: "AccountScreen"
    title: "Conta"
}
