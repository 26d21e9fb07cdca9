import QtQuick

ScreenPage {
    objectName: "PairingScreen"
    title: "Parear aparelho"
}
