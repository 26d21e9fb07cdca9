import QtQuick

ScreenPage {
    objectName: "HistoryScreen"
    title: "Histórico"
}
