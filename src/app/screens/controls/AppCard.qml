import QtQuick
import Zadi.Ui

// A flat card: the highest surface container at 40 % opacity, corner radius 20, no elevation.
Rectangle {
    radius: Theme.cardRadius
    color: Qt.alpha(Theme.colors.surfaceContainerHighest, Theme.cardOpacity)
}
