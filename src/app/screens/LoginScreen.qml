import QtQuick

ScreenPlaceholder {
    objectName: "LoginScreen"
    title: "Entrar"
}
