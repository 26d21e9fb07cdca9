import QtQuick

ScreenPlaceholder {
    objectName: "PairingScreen"
    title: "Parear aparelho"
}
