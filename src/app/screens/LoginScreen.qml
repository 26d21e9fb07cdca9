import QtQuick

ScreenPage {
    objectName: "LoginScreen"
    title: "Entrar"
}
