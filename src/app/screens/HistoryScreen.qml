import QtQuick

ScreenPlaceholder {
    objectName: "HistoryScreen"
    title: "Histórico"
}
